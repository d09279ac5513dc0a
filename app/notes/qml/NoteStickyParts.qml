import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Notes

// A sticky's next open parts, one row each ("ic_chevron_right" 12 × s and the part's text in
// Figtree Regular 12 × s, in the note ink; one line each when two or more are shown, else
// `lineLimit`, 0 for none), then "+%d more" in the muted ink for further open parts; 4 apart.
// Inputs in order: note (a note row map), lineLimit (0: none).
Column {
    id: root

    property var note: ({})
    property int lineLimit: 0

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property var parts: root.note.nextParts ?? []
    readonly property int partLines: NoteStickies.partLineLimit(root.parts.length, root.lineLimit)
    readonly property string moreText: NoteStickies.moreText(root.note.moreOpenParts ?? 0)

    objectName: "noteStickyParts"
    spacing: 4

    // qmllint disable unqualified
    // The delegates read the view around them.
    Repeater {
        model: root.parts
        delegate: Row {
            id: partRow
            required property var modelData
            required property int index

            objectName: "noteStickyPart" + index
            width: root.width
            spacing: 4

            StickyIcon {
                y: Math.max(0, (partText.implicitHeight / Math.max(1, partText.lineCount) - height) / 2)
                iconName: "ic_chevron_right"
                side: 12 * root.s
                color: DesignColors.fixed("noteText", root.scheme)
            }

            Text {
                id: partText
                objectName: "noteStickyPartText"
                width: Math.max(0, partRow.width - 12 * root.s - 4)
                text: partRow.modelData.text ?? ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: root.partLines > 0 ? root.partLines : 100000
                elide: Text.ElideRight
                font: DesignKit.font("Figtree-Regular", 12 * root.s)
                color: DesignColors.fixed("noteText", root.scheme)
                Accessible.ignored: true
            }
        }
    }

    Text {
        objectName: "noteStickyMore"
        visible: root.moreText.length > 0
        text: root.moreText
        textFormat: Text.PlainText
        font: DesignKit.font("Figtree-Regular", 12 * root.s)
        color: DesignColors.fixed("noteSecondaryText", root.scheme)
        Accessible.ignored: true
    }
}
