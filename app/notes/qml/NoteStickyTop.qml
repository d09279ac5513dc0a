import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Notes

// A sticky's top row: the cover's emoji at `emojiSize` (hidden from assistive technologies),
// room, then "ic_pin" (16 × s) for a pinned note and the audience icon ("ic_quibs" for a family
// note, else "ic_quib"; 20 × s), 4 apart, tinted in the note's muted ink.
// Inputs in order: note (a note row map), emojiSize.
Item {
    id: root

    property var note: ({})
    property real emojiSize: 22

    readonly property real s: MacTextSize.scale
    readonly property color mutedInk: DesignColors.fixed("noteSecondaryText", Environment.colorScheme)

    objectName: "noteStickyTop"
    implicitWidth: emoji.implicitWidth + 4 + icons.implicitWidth
    implicitHeight: Math.max(emoji.implicitHeight, icons.implicitHeight)

    Text {
        id: emoji
        objectName: "noteStickyEmoji"
        text: root.note.face?.cover?.emoji ?? ""
        textFormat: Text.PlainText
        font.pixelSize: Math.max(1, root.emojiSize)
        Accessible.ignored: true
    }

    Row {
        id: icons
        objectName: "noteStickyIcons"
        anchors.right: parent.right
        spacing: 4

        StickyIcon {
            objectName: "noteStickyPin"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.note.isPinned === true
            iconName: visible ? "ic_pin" : ""
            side: 16 * root.s
            color: root.mutedInk
        }

        StickyIcon {
            objectName: "noteStickyAudience"
            anchors.verticalCenter: parent.verticalCenter
            iconName: NoteStickies.audienceIcon(root.note.isFamily === true)
            side: 20 * root.s
            color: root.mutedInk
        }
    }
}
