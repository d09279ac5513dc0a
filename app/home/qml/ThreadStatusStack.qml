import QtQuick
import Vorla.Home

// The thread bar's chips, one per status in the order given, keyed by conversation (a status
// that goes removes its own chip only), 4 apart, 14 in from each side; a chip's click calls
// `open` with its conversation id. Without statuses it shows nothing and takes no room.
// Inputs in order: statuses (thread bar status maps), open (a function taking the id).
Column {
    id: root

    property var statuses: []
    property var open: null

    objectName: "threadStatusStack"
    visible: chips.count > 0
    height: visible ? implicitHeight : 0
    leftPadding: 14
    rightPadding: 14
    spacing: 4

    ThreadStatusList {
        id: list
        statuses: root.statuses
    }

    Repeater {
        id: chips
        model: list.model // qmllint disable type

        Item {
            id: cell

            required property string conversationId
            required property string title
            required property bool isReplying

            width: root.width - 28 // qmllint disable unqualified
            height: chip.implicitHeight

            ThreadStatusChip {
                id: chip
                anchors.fill: parent
                status: ({ conversationId: cell.conversationId, title: cell.title, isReplying: cell.isReplying })
                action: () => { if (root.open) root.open(cell.conversationId); } // qmllint disable type
            }
        }
    }
}
