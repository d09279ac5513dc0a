import QtQuick
import Vorla.Shell

// The chat view's answer to the menu bar's chat requests while `active` (the view is shown):
// Rename opens the rename alert over the current name, Delete the delete confirmation;
// privacy details are MacChatMenuSheets' and are left alone.
// Inputs in order: viewModel, flags, active.
QtObject {
    id: root

    required property var viewModel
    required property ChatConversationFlags flags
    property bool active: true

    readonly property Connections requests: Connections {
        target: MacMenuModel
        enabled: root.active
        function onChatRequested(request) {
            if (request === MacChatMenu.Rename)
                root.flags.beginRename(root.viewModel.uiState.conversationName)
            else if (request === MacChatMenu.Delete)
                root.flags.isConfirmingDelete = true
        }
    }
}
