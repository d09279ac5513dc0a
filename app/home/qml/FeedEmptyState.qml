import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Home

// The home before there are notes: the example card, the headline "Tell Vorla once. It keeps
// track." (Figtree Bold 17 × s, a heading) over its explanation (Figtree Regular 17 × s in
// "secondaryTextColor", wrapped, never cut), 4 apart, and with `offersMailAndCalendar` the offer
// to connect mail and calendar, whose click emits `connect` (the owner's `onConnect`); 14 apart, leading, the full width.
// It fades in and out.
// Inputs in order: offersMailAndCalendar; the signal connect.
Column {
    id: root

    property bool offersMailAndCalendar: false

    signal connect()

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme

    objectName: "feedEmptyState"
    spacing: 14

    FeedEmptyDemo {
        width: root.width
    }

    Column {
        objectName: "feedEmptyTexts"
        width: root.width
        spacing: 4

        Text {
            objectName: "feedEmptyHeadline"
            width: parent.width
            text: qsTr("Tell Vorla once. It keeps track.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: DesignKit.font("Figtree-Bold", 17 * root.s)
            color: DesignColors.asset("primaryTextColor", root.scheme)
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Text {
            objectName: "feedEmptyExplanation"
            width: parent.width
            text: qsTr("Mention a date, a plan or anything you don’t want to forget. Vorla makes it a note here, reminds you when it matters and updates it when plans change.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: DesignKit.font("Figtree-Regular", 17 * root.s)
            color: DesignColors.asset("secondaryTextColor", root.scheme)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    MailAndCalendarRow {
        width: root.width
        visible: root.offersMailAndCalendar
        action: () => root.connect() // qmllint disable unqualified
    }

    // Coming and going as a plain fade.
    opacity: 0
    Component.onCompleted: root.opacity = 1
    Behavior on opacity {
        enabled: !Environment.reduceMotion
        NumberAnimation { duration: DesignMotion.fadeEase.duration; easing.type: Easing.BezierSpline; easing.bezierCurve: DesignMotion.fadeEase.bezierCurve }
    }
}
