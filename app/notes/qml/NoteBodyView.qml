import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Notes

// A note's body as one full-width column of its rows, 8 apart when every block is a paragraph,
// else 12: a run of dates and places as chips on wrapping lines (8 apart both ways, top-aligned;
// places open where `isFull`), a part block as its live part row in place when `parts` holds
// it (else its text, Figtree Regular 17 × s, "primaryTextColor"), any other block through
// NoteBodyBlockView (the first row's block as the lead).
// Inputs in order: model (the body's blocks, or {blocks}), isFull, parts (a NoteBodyParts;
// null: parts show as text), lineLimit (0: none).
Item {
    id: root

    property var model: []
    property bool isFull: false
    property NoteBodyParts parts: null
    property int lineLimit: 0

    readonly property real s: MacTextSize.scale
    readonly property var partRows: root.parts ? root.parts.rows : undefined

    objectName: "noteBodyView"
    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    Column {
        id: column
        objectName: "noteBodyColumn"
        width: root.width
        spacing: NoteWords.bodySpacing(root.model)

        // qmllint disable unqualified
        // Each row and its views read the body around them.
        Repeater {
            model: NoteWords.bodyRows(root.model)
            delegate: Loader {
                id: bodyRow
                required property var modelData
                required property int index
                readonly property var livePart: NoteWords.livePart(bodyRow.modelData.block, root.partRows)

                objectName: "noteBodyRow" + index
                width: column.width
                sourceComponent: bodyRow.modelData.kind === "chips" ? chipsRow
                                 : bodyRow.modelData.kind === "block" ? blockRow
                                 : bodyRow.modelData.kind !== "part" ? null
                                 : bodyRow.livePart ? liveRow : textRow

                Component {
                    id: chipsRow
                    FlowLayout {
                        objectName: "noteBodyChips"
                        spacing: 8
                        verticalSpacing: 8
                        verticalAlignment: Qt.AlignTop

                        Repeater {
                            model: bodyRow.modelData.blocks
                            delegate: NoteBodyChip {
                                required property var modelData
                                block: modelData
                                isOpenable: root.isFull
                                maximumWidth: bodyRow.width
                            }
                        }
                    }
                }

                Component {
                    id: blockRow
                    NoteBodyBlockView {
                        block: bodyRow.modelData.block
                        isLead: bodyRow.modelData.isLead
                        isFull: root.isFull
                        lineLimit: root.lineLimit
                    }
                }

                Component {
                    id: liveRow
                    NotePartsView {
                        parts: [bodyRow.livePart]
                        moreOpen: 0
                        isToggleEnabled: root.parts ? root.parts.isToggleEnabled : false
                        actions: root.parts
                        isInPlace: true
                    }
                }

                Component {
                    id: textRow
                    Text {
                        objectName: "noteBodyPartText"
                        text: bodyRow.modelData.block.text
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: DesignKit.font("Figtree-Regular", 17 * root.s)
                        color: DesignColors.asset("primaryTextColor", Environment.colorScheme)
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
        }
        // qmllint enable unqualified
    }
}
