import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Notes

// A countdown of a note's body, the full width: the days left or ago (Figtree SemiBold 22 × s,
// "accent", "secondaryTextColor" once past), the label (Figtree SemiBold 17 × s) and the
// moment (Figtree Regular 13 × s, "secondaryTextColor") when there are, 4 apart, 12 inside a
// "borderColorSubtle" box of radius 6. Read once, as the countdown's spoken text.
// Inputs in order: daysLeft (a number or undefined: today), label, moment (each undefined for
// none; a moment is {year, month, day, epochMillis}).
Item {
    id: root

    property var daysLeft: undefined
    property var label: undefined
    property var moment: undefined

    readonly property real s: MacTextSize.scale
    readonly property int days: root.daysLeft === undefined || root.daysLeft === null ? 0 : root.daysLeft
    readonly property bool hasLabel: root.label !== undefined && root.label !== null
    readonly property bool hasMoment: root.moment !== undefined && root.moment !== null

    objectName: "noteCountdownView"
    implicitWidth: column.implicitWidth + 24
    implicitHeight: column.implicitHeight + 24
    Accessible.role: Accessible.StaticText
    Accessible.name: NoteWords.countdownSpokenText(root.days, root.label)

    Rectangle {
        objectName: "noteCountdownBox"
        anchors.fill: parent
        radius: 6
        color: DesignColors.asset("borderColorSubtle", Environment.colorScheme)
    }

    Column {
        id: column
        x: 12
        y: 12
        width: Math.max(0, root.width - 24)
        spacing: 4

        Text {
            objectName: "noteCountdownDays"
            width: parent.width
            text: Components.noteCountdownText(root.days)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: DesignKit.font("Figtree-SemiBold", 22 * root.s)
            color: DesignColors.asset(root.days < 0 ? "secondaryTextColor" : "accent", Environment.colorScheme)
            Accessible.ignored: true
        }

        Text {
            objectName: "noteCountdownLabel"
            width: parent.width
            visible: root.hasLabel
            text: root.hasLabel ? String(root.label) : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: DesignKit.font("Figtree-SemiBold", 17 * root.s)
            color: DesignColors.asset("primaryTextColor", Environment.colorScheme)
            Accessible.ignored: true
        }

        Text {
            objectName: "noteCountdownMoment"
            width: parent.width
            visible: root.hasMoment
            text: root.hasMoment ? NoteWords.momentText(root.moment) : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: DesignKit.font("Figtree-Regular", 13 * root.s)
            color: DesignColors.asset("secondaryTextColor", Environment.colorScheme)
            Accessible.ignored: true
        }
    }
}
