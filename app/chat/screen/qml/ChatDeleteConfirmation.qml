import QtQuick
import Vorla.ChatList
import Vorla.Chat.Screen

// "Delete Chat?", warning that a shared chat goes for everyone in the family, with "Cancel" and
// the destructive "Delete", shown while the flags' isConfirmingDelete. "Delete" calls the chat
// view model's deleteConversation; either button closes it.
// Inputs in order: viewModel, flags.
ChatListAlert {
    id: root

    required property var viewModel
    required property ChatConversationFlags flags

    objectName: "chatDeleteConfirmation"
    title: qsTr("Delete Chat?")
    message: root.viewModel.uiState.isSharedConversation
             ? qsTr("This deletes the shared chat for everyone in your family. You can undo briefly afterward.")
             : qsTr("This deletes the chat and its messages. You can undo briefly afterward.")
    shown: root.flags.isConfirmingDelete
    cancelTitle: qsTr("Cancel")
    confirmTitle: qsTr("Delete")
    isDestructive: true
    onCancelled: root.flags.isConfirmingDelete = false
    onConfirmed: {
        root.viewModel.deleteConversation()
        root.flags.isConfirmingDelete = false
    }
}
