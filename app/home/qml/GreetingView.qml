import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Home

// The two lines at the top of the home screen: today's date in small capitals (with the time
// when the greeting shows it) and the greeting by the part of the day, or the welcome.
// `greeting`: { period: "MORNING" | "AFTERNOON" | "EVENING", name: text or undefined,
// atMillis: number, showsTime: bool }.
Column {
    id: root

    property var greeting: ({ period: "MORNING", name: undefined, atMillis: 0, showsTime: false })
    property bool welcomes: false

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property alias dateLine: dateLine
    readonly property alias greetingLine: greetingLine

    width: parent ? parent.width : implicitWidth
    spacing: 4

    Text {
        id: dateLine
        objectName: "greetingDate"
        width: root.width
        horizontalAlignment: Text.AlignLeft
        textFormat: Text.PlainText
        text: GreetingText.dateLine(root.greeting.atMillis, root.greeting.showsTime === true)
        font: DesignKit.font("Figtree-SemiBold", 13 * root.s)
        // Tracking 0.26 points.
        Component.onCompleted: font.letterSpacing = Qt.binding(function() { return 0.26 })
        color: DesignColors.asset("secondaryTextColor", root.scheme)
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Text {
        id: greetingLine
        objectName: "greetingLine"
        width: root.width
        horizontalAlignment: Text.AlignLeft
        textFormat: Text.PlainText
        text: GreetingText.greeting(root.greeting.period, root.greeting.name, root.welcomes)
        font: DesignKit.font("Figtree-Bold", 28 * root.s)
        color: DesignColors.asset("primaryTextColor", root.scheme)
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
}
