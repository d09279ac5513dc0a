import QtQuick
import Vorla.Shell
import Vorla.Notes

// One section's notes as rows of stickies: 2 columns, 3 from 804 wide on, 1 at the two largest
// text sizes; 12 between columns and rows; each cell at most 320 wide, centred in its column,
// as tall as its row's tallest sticky; a short last row keeps the columns of the rows above.
// The notes keep their order. `notes` is a list of note maps or a note model keyed by the
// notes' ids (rows with `noteId` and `note`); over such a model the cells follow the notes by
// id, so a changed note redraws its own cell and the others keep theirs. With a `keyboard` the
// cells join the owner's focus (StickyKeyFocus): arrows walk the grid (Right forward in a
// left-to-right layout) and leave it over its edges, Return opens; the cell's focus, laid over
// its sticky, is then the one object a reader meets of the note, the sticky none (`heard` false).
// `sticky` builds a cell (its `note` and `heard` are set; by default a NoteStickyButton whose
// click emits `chosen`).
// Inputs in order: notes, keyboard, sticky, rightToLeft.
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
    // Each cell's sticky height by position; the rows and their tops follow from it.
    property var heights: []
    readonly property var rowHeights: {
        const rows = []
        const count = cells.count
        for (let i = 0; i < count; ++i) {
            const row = Math.floor(i / root.columns)
            rows[row] = Math.max(rows[row] ?? 0, root.heights[i] ?? 0)
        }
        return rows
    }
    readonly property var rowTops: {
        const tops = []
        let y = 0
        for (let r = 0; r < root.rowHeights.length; ++r) {
            tops.push(y)
            y += root.rowHeights[r] + 12
        }
        tops.push(Math.max(0, y - 12))
        return tops
    }
    // The grid's arrow handling for the cell of `noteId`, over the notes as the cells show them
    // now: moves the owner's focus or tells the owner about an exit; whether the key was handled.
    readonly property var arrow: (noteId, key) => {
        const shown = []
        for (let i = 0; i < cells.count; ++i)
            shown.push(cells.itemAt(i).note)
        const result = NoteStickies.arrow(shown, noteId, key, root.columns, root.rightToLeft)
        if (result.focus.length > 0 && root.keyboard !== null)
            root.keyboard.focusId = result.focus
        if (result.exit !== null && root.keyboard !== null)
            root.keyboard.exit(result.exit, root.columns)
        return result.handled
    }

    function setHeight(index, height) {
        if (root.heights[index] === height)
            return
        const next = root.heights.slice()
        next[index] = height
        root.heights = next
    }

    objectName: "noteStickyGrid"
    implicitWidth: 3 * 320 + 2 * 12
    implicitHeight: root.rowTops[root.rowTops.length - 1]

    Component {
        id: defaultCell
        NoteStickyButton {
            onOpen: note => root.chosen(note)
        }
    }

    // qmllint disable unqualified
    // The cells read the grid around them and their row of the notes: a keyed model's row
    // carries `note`, a list's entry is the note itself.
    Repeater {
        id: cells
        model: root.notes
        onCountChanged: if (root.heights.length > cells.count) root.heights = root.heights.slice(0, cells.count)

        delegate: Item {
            id: cell

            readonly property var note: model.note !== undefined ? model.note : modelData
            readonly property int position: index
            readonly property int column: cell.position % root.columns
            readonly property int row: Math.floor(cell.position / root.columns)
            readonly property real stickyHeight: builder.item ? builder.item.implicitHeight : 0 // qmllint disable type

            objectName: "noteStickyCell:" + (cell.note.id ?? "")
            x: (root.rightToLeft ? root.width - (cell.column + 1) * root.columnWidth - cell.column * 12
                                 : cell.column * (root.columnWidth + 12)) + (root.columnWidth - root.cellWidth) / 2
            y: root.rowTops[cell.row] ?? 0
            width: root.cellWidth
            height: root.rowHeights[cell.row] ?? cell.stickyHeight
            onStickyHeightChanged: root.setHeight(cell.position, cell.stickyHeight)
            onPositionChanged: root.setHeight(cell.position, cell.stickyHeight)
            Component.onCompleted: root.setHeight(cell.position, cell.stickyHeight)

            Loader {
                id: builder
                anchors.fill: parent
                sourceComponent: root.sticky
                onLoaded: {
                    builder.item.note = Qt.binding(() => cell.note) // qmllint disable type
                    // With the keyboard the cell's focus speaks for the sticky it lies over.
                    builder.item.heard = Qt.binding(() => root.keyboard === null) // qmllint disable type
                }
            }

            StickyKeyFocus {
                visible: root.keyboard !== null
                enabled: root.keyboard !== null
                note: cell.note
                keyboard: root.keyboard
                arrow: key => root.arrow(cell.note.id ?? "", key)
                // Described as the cell's sticky is (its hint), which the keyboard never takes.
                hint: builder.item ? builder.item.Accessible.description : "" // qmllint disable type
            }
        }
    }
    // qmllint enable unqualified
}
