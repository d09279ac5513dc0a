import QtQuick
import QtQuick.Controls
import Vorla.Shell
import Vorla.Chat.Screen

// The chat menu's entries, read from the menu model's state as the menu is drawn: a divider,
// "Rename Chat…", "Pin Chat" or "Unpin Chat", "Regenerate Title", "Copy Conversation",
// "Delete Chat…" (its key Ctrl+Backspace shown only: the window's delete-key monitor takes it),
// a divider, "Send to Family" or "Send Privately", "Show Privacy Details", "Attach Files…"
// (Shift+Ctrl+A, in every window while it is enabled) and, only while the chat is over a focused
// note, a divider and "Open Note". Each entry runs one of `actions`, which checks the state again.
// Items declared inside an instance come after the entries (the menu bar moves its "Stop Reply"
// to the front).
// Inputs in order: menuModel, actions.
MacMenu {
    id: root

    required property MacMenuModel menuModel
    required property MacChatMenuActions actions

    // The flags the entries follow: the menu model's (a gallery gives its own).
    property var flags: root.menuModel.state.chat

    objectName: "macChatMenuItems"

    MenuSeparator { objectName: "chatMenuDivider" }
    MacMenuEntry {
        objectName: "chatMenuRename"
        text: qsTr("Rename Chat…")
        enabled: root.flags.hasChat
        onTriggered: root.actions.rename()
    }
    MacMenuEntry {
        objectName: "chatMenuPin"
        text: root.flags.isPinned ? qsTr("Unpin Chat") : qsTr("Pin Chat")
        enabled: root.flags.hasChat
        onTriggered: root.actions.togglePinned()
    }
    MacMenuEntry {
        objectName: "chatMenuRegenerateTitle"
        text: qsTr("Regenerate Title")
        enabled: root.flags.canRegenerateTitle
        onTriggered: root.actions.regenerateTitle()
    }
    MacMenuEntry {
        objectName: "chatMenuCopy"
        text: qsTr("Copy Conversation")
        enabled: root.flags.canCopyConversation
        onTriggered: root.actions.copyConversation()
    }
    // Its key is the window's ChatDeleteKeyMonitor's: focused editable text keeps it.
    MacMenuEntry {
        objectName: "chatMenuDelete"
        keys: "Ctrl+Backspace"
        ownsKey: false
        text: qsTr("Delete Chat…")
        enabled: root.flags.hasChat
        onTriggered: root.actions.deleteChat()
    }
    MenuSeparator { objectName: "chatMenuAudienceDivider" }
    MacMenuEntry {
        objectName: "chatMenuAudience"
        text: root.flags.isFamily ? qsTr("Send Privately") : qsTr("Send to Family")
        enabled: root.flags.canSwitchAudience
        onTriggered: root.actions.switchAudience()
    }
    MacMenuEntry {
        objectName: "chatMenuPrivacyDetails"
        text: qsTr("Show Privacy Details")
        enabled: root.flags.hasComposer
        onTriggered: root.actions.showPrivacyDetails()
    }
    MacMenuEntry {
        objectName: "chatMenuAttach"
        keys: "Ctrl+Shift+A"
        text: qsTr("Attach Files…")
        enabled: root.flags.hasComposer
        onTriggered: root.actions.attachFiles()
    }
    // Listed only over a focused note: hidden entries take no room.
    MenuSeparator {
        objectName: "chatMenuNoteDivider"
        visible: root.flags.canOpenNote
        height: visible ? implicitHeight : 0
    }
    MacMenuEntry {
        objectName: "chatMenuOpenNote"
        text: qsTr("Open Note")
        visible: root.flags.canOpenNote
        height: visible ? implicitHeight : 0
        onTriggered: root.actions.openNote()
    }
}
