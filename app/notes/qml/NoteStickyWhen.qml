import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Notes

// A note's when line: "ic_calendar" for an event, else "ic_clock" (12 × s), and `text` in
// Figtree SemiBold 12 × s, both in `noteAccent(color)`, the text never cut.
// Inputs in order: text, color (a cover colour's name), isEvent.
Row {
    id: root

    property string text
    property string color: "yellow"
    property bool isEvent: false

    readonly property real s: MacTextSize.scale
    readonly property color tint: NoteStickies.accent(root.color, Environment.colorScheme)

    objectName: "noteStickyWhen"
    spacing: 4

    StickyIcon {
        objectName: "noteStickyWhenIcon"
        anchors.verticalCenter: parent.verticalCenter
        iconName: NoteStickies.whenIcon(root.isEvent)
        side: 12 * root.s
        color: root.tint
    }

    Text {
        objectName: "noteStickyWhenText"
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        textFormat: Text.PlainText
        font: DesignKit.font("Figtree-SemiBold", 12 * root.s)
        color: root.tint
        Accessible.ignored: true
    }
}
