import QtQuick
import Vorla.ChatList
import Vorla.Chat.Screen

// "Rename Chat" with a field ("New chat") bound to the flags' renameText, "Cancel" and "Save"
// (also Return), shown while the flags' isRenaming. "Save" hands the text as typed to the shared
// chat's renameConversation (the flags' saveRename), which trims it and ignores a blank one: the
// alert stays, saving, until the name is stored, and says so when it is refused; "Cancel" closes it.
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
    message: root.flags.renameProgress.failure
    saving: root.flags.renameProgress.isSaving
    onFieldEdited: (text) => { root.flags.renameText = text }
    onCancelled: root.flags.isRenaming = false
    onConfirmed: root.flags.saveRename(root.viewModel.sharedViewModel)
}
