import QtQuick
import Vorla.Composer.Bar
import Vorla.Home

// The home's thread bar at the foot of the feed and of the note screen: above the chat's
// composer bar, 8 apart, a chip per conversation whose reply is running or ready (the chat
// state's threadBarStatuses, in order); a chip opens its conversation through the shared chat
// view model's openThread, and the chat flow brings it on screen. 4 in from each side, at most
// 800 wide and centred, 28 free below. Drops are the composer bar's alone.
// Inputs in order: viewModel (the chat screen's), idlePlaceholder ("" for the composer's own),
// onDropFiles (null: the view model attaches dropped files).
Item {
    id: root

    required property var viewModel
    property string idlePlaceholder: ""
    property var onDropFiles: null

    readonly property real columnWidth: Math.min(800, root.width)

    objectName: "homeChatBar"
    implicitHeight: column.implicitHeight + 28

    Column {
        id: column
        objectName: "homeChatBarColumn"
        x: (root.width - root.columnWidth) / 2
        width: root.columnWidth
        leftPadding: 4
        rightPadding: 4
        spacing: 8

        ThreadStatusStack {
            id: stack
            width: column.width - 8
            statuses: root.viewModel ? root.viewModel.uiState.threadBarStatuses : [] // qmllint disable type
            open: conversationId => root.viewModel.sharedViewModel.openThread(conversationId) // qmllint disable type
        }

        ChatComposerBar {
            id: bar
            width: column.width - 8
            viewModel: root.viewModel
            idlePlaceholder: root.idlePlaceholder
            onDropFiles: root.onDropFiles // qmllint disable unqualified
        }
    }
}
