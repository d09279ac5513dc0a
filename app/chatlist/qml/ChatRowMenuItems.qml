import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.DesignKit
import Vorla.ChatList

// A conversation's context menu: "Rename Chat…", "Pin Chat" or "Unpin Chat" (by the chat's
// isPinned when the menu is built), "Regenerate Title" (disabled while a title is being
// generated), a divider, and the destructive "Delete Chat…". Every effect goes through the
// host's callbacks (properties named on…: a host sets them from script). Its colours come from the window's palette, like every menu of the app.
// Inputs in order: chat, isGeneratingTitle, onRename, onRegenerateTitle, onTogglePinned, onDelete.
Menu {
    id: root

    property var chat: ({})
    property bool isGeneratingTitle: false
    property var onRename: null
    property var onRegenerateTitle: null
    property var onTogglePinned: null
    property var onDelete: null

    readonly property var entries: ChatList.menuEntries(root.chat.isPinned === true, root.isGeneratingTitle)

    objectName: "chatRowMenu"
    // Named for readers after the conversation it is for.
    title: root.chat.titleText || ""

    MenuItem {
        objectName: "chatRowMenuRename"
        text: root.entries[0].text
        onTriggered: {
            const action = root.onRename
            if (typeof action === "function")
                action()
        }
    }
    MenuItem {
        objectName: "chatRowMenuPin"
        text: root.entries[1].text
        onTriggered: {
            const action = root.onTogglePinned
            if (typeof action === "function")
                action()
        }
    }
    MenuItem {
        objectName: "chatRowMenuRegenerate"
        text: root.entries[2].text
        // Greyed while disabled by the window's control colours, in both schemes.
        enabled: root.entries[2].enabled
        onTriggered: {
            const action = root.onRegenerateTitle
            if (typeof action === "function")
                action()
        }
    }
    MenuSeparator {
        objectName: "chatRowMenuDivider"
    }
    MenuItem {
        objectName: "chatRowMenuDelete"
        text: root.entries[4].text
        // The menu style draws an item's text in the palette's text colour.
        palette.text: DesignColors.asset("errorColor", Environment.colorScheme)
        onTriggered: {
            const action = root.onDelete
            if (typeof action === "function")
                action()
        }
    }
}
