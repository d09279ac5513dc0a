import QtQuick
import Vorla.Chat.Screen

// The chat view's answer to the menu bar's chat requests while `active` (the view is shown):
// Rename opens the rename alert over the current name, Delete the delete confirmation;
// privacy details are MacChatMenuSheets' and are left alone.
// Inputs in order: viewModel, flags, active.
MacChatMenuRequests {
    id: root

    required property var viewModel
    required property ChatConversationFlags flags

    onRename: {
        root.flags.renameText = root.viewModel.uiState.conversationName
        root.flags.isRenaming = true
    }
    onRemove: root.flags.isConfirmingDelete = true
}
