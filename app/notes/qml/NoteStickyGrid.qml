import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.Notes

// One section's notes as rows of stickies: 2 columns, 3 from 804 wide on, 1 at the two largest
// text sizes; 12 between columns and rows; each cell at most 320 wide, centred in its column,
// as tall as its row's tallest; a short last row keeps its columns with invisible fillers. The
// notes keep their order. With a `keyboard` the cells join the owner's focus (StickyKeyFocus):
// arrows walk the grid (Right forward in a left-to-right layout) and leave it over its edges,
// Return opens. `sticky` builds a cell (its `note` is set; by default a NoteStickyButton whose
// click emits `chosen`).
// Inputs in order: notes (note row maps), keyboard, sticky, rightToLeft.
Item {
    id: root

    property var notes: []
    property StickyKeyboard keyboard: null
    property Component sticky: defaultCell
    property bool rightToLeft: root.LayoutMirroring.enabled
    signal chosen(var note)

    readonly property int columns: NoteStickies.columnCount(root.width, MacTextSize.scale)
    readonly property real columnWidth: Math.max(0, (root.width - 12 * (root.columns - 1)) / root.columns)
    readonly property real cellWidth: Math.min(320, root.columnWidth)
    // The grid's arrow handling for the cell of `noteId`: moves the owner's focus or tells the
    // owner about an exit; whether the key was handled.
    readonly property var arrow: (noteId, key) => {
        const result = NoteStickies.arrow(root.notes, noteId, key, root.columns, root.rightToLeft)
        if (result.focus.length > 0 && root.keyboard !== null)
            root.keyboard.focusId = result.focus
        if (result.exit !== null && root.keyboard !== null)
            root.keyboard.exit(result.exit, root.columns)
        return result.handled
    }

    objectName: "noteStickyGrid"
    implicitWidth: 3 * 320 + 2 * 12
    implicitHeight: rowsColumn.implicitHeight

    Component {
        id: defaultCell
        NoteStickyButton {
            onOpen: note => root.chosen(note)
        }
    }

    Column {
        id: rowsColumn
        objectName: "noteStickyRows"
        width: root.width
        spacing: 12

        // qmllint disable unqualified
        // The delegates read the view around them.
        Repeater {
            model: NoteStickies.rows(root.notes, root.columns)
            delegate: Row {
                id: gridRow
                required property var modelData
                required property int index
                property real tallest: 140

                objectName: "noteStickyRow" + index
                spacing: 12
                height: gridRow.tallest

                Repeater {
                    model: gridRow.modelData.notes
                    delegate: Item {
                        id: cell
                        required property var modelData

                        objectName: "noteStickyCell:" + (cell.modelData.id ?? "")
                        width: root.columnWidth
                        height: gridRow.height

                        Loader {
                            id: builder
                            x: (cell.width - width) / 2
                            width: root.cellWidth
                            height: cell.height
                            sourceComponent: root.sticky
                            onLoaded: builder.item.note = Qt.binding(() => cell.modelData)
                            onImplicitHeightChanged: gridRow.tallest = Math.max(gridRow.tallest, builder.implicitHeight)
                           
                            readonly property real cellHeight: builder.item ? (builder.item as Item).implicitHeight : 0
                            onCellHeightChanged: gridRow.tallest = Math.max(gridRow.tallest, builder.cellHeight)

                            StickyKeyFocus {
                                visible: root.keyboard !== null
                                enabled: root.keyboard !== null
                                note: cell.modelData
                                keyboard: root.keyboard
                                arrow: key => root.arrow(cell.modelData.id ?? "", key)
                            }
                        }
                    }
                }

                Repeater {
                    model: gridRow.modelData.fillers
                    delegate: Item {
                        objectName: "noteStickyFiller"
                        width: root.columnWidth
                        height: 0
                    }
                }
            }
        }
    }
}
