import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Notes

// One note as a sticky: the top row (emoji 22 × s) and 4 below it the headline (Figtree Bold
// 15 × s, the note ink, two lines at most), then one middle element (the update chip, 4 more
// above it; the next parts; or the detail in Figtree Regular 12 × s, the muted ink, two lines
// at most), then at the bottom the when line of the face's time. 4 apart, inset 14, at least
// 140 high, growing with its content, on the note's paper. At the two largest text sizes no
// line limits. The sticky sets no spoken label: its users read NoteStickies.accessibilityText.
// Inputs in order: note (a note row map).
Item {
    id: root

    property var note: ({})

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property var face: root.note.face ?? ({})
    readonly property var cover: root.face.cover ?? ({})
    readonly property string middle: NoteStickies.middle(root.note)
    readonly property int lineLimit: NoteStickies.textLineLimit(root.s)
    readonly property string whenText: NoteStickies.whenText(root.note)

    objectName: "noteStickyView"
    implicitWidth: 240
    implicitHeight: Math.max(140, column.implicitHeight + (when.visible ? 4 + when.implicitHeight : 0) + 28)

    StickyPaper {
        color: root.cover.color ?? "yellow"
        isSuggested: root.note.isSuggested === true
    }

    Column {
        id: column
        x: 14
        y: 14
        width: Math.max(0, root.width - 28)
        spacing: 4

        NoteStickyTop {
            width: parent.width
            note: root.note
            emojiSize: 22 * root.s
        }

        Item {
            width: 1
            height: 0
        }

        Text {
            objectName: "noteStickyHeadline"
            width: parent.width
            text: root.cover.headline ?? ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: root.lineLimit > 0 ? root.lineLimit : 100000
            elide: Text.ElideRight
            font: DesignKit.font("Figtree-Bold", 15 * root.s)
            color: DesignColors.fixed("noteText", root.scheme)
            Accessible.ignored: true
        }

        Item {
            width: 1
            height: 0
            visible: root.middle === "chip"
        }

        UpdateWaitingChip {
            visible: root.middle === "chip"
        }

        NoteStickyParts {
            width: parent.width
            visible: root.middle === "parts"
            note: root.note
            lineLimit: root.lineLimit > 0 ? 2 : 0
        }

        Text {
            objectName: "noteStickyDetail"
            width: parent.width
            visible: root.middle === "detail"
            text: root.cover.detail ?? ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: root.lineLimit > 0 ? root.lineLimit : 100000
            elide: Text.ElideRight
            font: DesignKit.font("Figtree-Regular", 12 * root.s)
            color: DesignColors.fixed("noteSecondaryText", root.scheme)
            Accessible.ignored: true
        }
    }

    NoteStickyWhen {
        id: when
        x: 14
        y: root.height - 14 - height
        visible: root.whenText.length > 0
        text: root.whenText
        color: root.cover.color ?? "yellow"
        isEvent: root.face.isEvent === true
    }
}
