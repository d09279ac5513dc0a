import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.Notes
import Vorla.Home

// One grid of the feed over a keyed note model (rows with `noteId` and `note`): the notes'
// columns (2, 3 from 804 wide on, 1 at the two largest text sizes), 12 between columns and
// rows, each cell at most 320 wide and centred in its column, each row as tall as its tallest
// sticky. A changed note redraws its own cell; the others keep theirs. A cell comes in scaled
// from 0.96 and faded in (still under reduce motion). The cells join the feed's keyboard focus
// (StickyKeyFocus): arrows walk the grid and leave it over its edges through the feed's state,
// Return opens the note. `archived` draws archived stickies instead of the section's.
// Inputs in order: model, gridId (the section's id, or "archive"), feedState (the FeedViewState),
// keyboard, archived.
Item {
    id: root

    property var model: null
    property string gridId
    property FeedViewState feedState: null
    property StickyKeyboard keyboard: null
    property bool archived: false
    property bool rightToLeft: root.LayoutMirroring.enabled

    readonly property int columns: NoteStickies.columnCount(root.width, MacTextSize.scale)
    readonly property real columnWidth: Math.max(0, (root.width - 12 * (root.columns - 1)) / root.columns)
    readonly property real cellWidth: Math.min(320, root.columnWidth)
    // Each cell's sticky height by index; rows and tops follow from it.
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

    function setHeight(index, height) {
        if (root.heights[index] === height)
            return
        const next = root.heights.slice()
        next[index] = height
        root.heights = next
    }

    objectName: "feedStickyGrid:" + root.gridId
    implicitWidth: 3 * 320 + 2 * 12
    implicitHeight: root.rowTops.length > 0 ? root.rowTops[root.rowTops.length - 1] : 0

    // qmllint disable unqualified
    // The delegates read the grid around them.
    Repeater {
        id: cells
        model: root.model
        onCountChanged: if (root.heights.length > cells.count) root.heights = root.heights.slice(0, cells.count)

        delegate: Item {
            id: cell
            required property var note
            required property string noteId
            required property int index

            readonly property int column: cell.index % root.columns
            readonly property int row: Math.floor(cell.index / root.columns)
            readonly property real stickyHeight: builder.item ? builder.item.implicitHeight : 0 // qmllint disable type

            objectName: "feedStickyCell:" + cell.noteId
            x: root.rightToLeft ? root.width - (cell.column + 1) * root.columnWidth - cell.column * 12 + (root.columnWidth - root.cellWidth) / 2
                                : cell.column * (root.columnWidth + 12) + (root.columnWidth - root.cellWidth) / 2
            y: root.rowTops[cell.row] ?? 0
            width: root.cellWidth
            height: root.rowHeights[cell.row] ?? cell.stickyHeight
            transformOrigin: Item.Center
            onStickyHeightChanged: root.setHeight(cell.index, cell.stickyHeight)
            onIndexChanged: root.setHeight(cell.index, cell.stickyHeight)

            Loader {
                id: builder
                anchors.fill: parent
                sourceComponent: root.archived ? archivedSticky : sectionSticky
            }

            Component {
                id: sectionSticky
                FeedSticky {
                    note: cell.note
                    feedState: root.feedState
                }
            }
            Component {
                id: archivedSticky
                FeedArchivedSticky {
                    note: cell.note
                    feedState: root.feedState
                }
            }

            StickyKeyFocus {
                visible: root.keyboard !== null
                enabled: root.keyboard !== null
                note: cell.note
                keyboard: root.keyboard
                arrow: key => {
                    const result = root.feedState.arrow(root.gridId, cell.noteId, key, root.columns, root.rightToLeft)
                    if (result.focus.length > 0)
                        root.keyboard.focusId = result.focus
                    if (result.exit !== null)
                        root.keyboard.exit(result.exit, root.columns)
                    return result.handled
                }
            }

            // Comes in scaled from 0.96 about its centre and faded in.
            ParallelAnimation {
                id: arrival
                NumberAnimation { target: cell; property: "scale"; from: 0.96; to: 1; duration: 200; easing.type: Easing.OutQuad }
                NumberAnimation { target: cell; property: "opacity"; from: 0; to: 1; duration: 200; easing.type: Easing.OutQuad }
            }
            Component.onCompleted: {
                root.setHeight(cell.index, cell.stickyHeight)
                if (!Environment.reduceMotion && root.visible)
                    arrival.start()
            }
        }
    }
    // qmllint enable unqualified
}
