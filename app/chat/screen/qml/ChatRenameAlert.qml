import QtQuick
import Vorla.ChatList

// "Rename Chat" with a field ("New chat") bound to the flags' renameText, "Cancel" and "Save"
// (also Return), shown while the flags' isRenaming. "Save" hands the text as typed to the shared
// chat's renameConversation, which trims it and ignores a blank one; either button closes it.
// Inputs in order: viewModel, flags.
ChatListAlert {
    id: root

    required property var viewModel
    required property ChatConversationFlags flags

    objectName: "chatRenameAlert"
    title: qsTr("Rename Chat")
    shown: root.flags.isRenaming
    hasField: true
    fieldText: root.flags.renameText
    fieldPlaceholder: qsTr("New chat")
    cancelTitle: qsTr("Cancel")
    confirmTitle: qsTr("Save")
    onFieldEdited: (text) => { root.flags.renameText = text }
    onCancelled: root.flags.isRenaming = false
    onConfirmed: {
        root.viewModel.sharedViewModel.renameConversation(root.flags.renameText)
        root.flags.isRenaming = false
    }
}
