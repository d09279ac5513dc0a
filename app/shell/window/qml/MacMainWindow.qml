import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.Shell
import Vorla.Shell.Presenter
import Vorla.DesignKit
import Vorla.Chat.Screen
import Vorla.Shell.Window

// The application's one main window, named "main" and titled "Vorla": 1180 × 800 at first,
// never smaller than its content's 900 × 640; the window system does not restore it (the
// presenter saves and restores its frame). Its content is the root view over the presenter's root
// view model and join invitation, on the app background with the window theme, in the
// application's phase. The menu bar is the application's command set (VorlaCommands): the
// application menu, "Chat" while the presenter reports the app ready ("Stop
// Reply", then the chat menu's entries, enabled from the menu model's state), File, Edit, View,
// Window and Help.
// Closing the window does not end the application.

ApplicationWindow {
    id: window
    // The window's identifier: the window presenter adopts the window named "main".
    objectName: "main"

    title: qsTr("Vorla")
    width: 1180
    height: 800
    // The root view's minimum.
    minimumWidth: 900
    minimumHeight: 640
    color: DesignColors.asset("backgroundColor", Environment.colorScheme)
    Environment.theme: AppTheme.theme
    // The controls' style (the menus, the spinner, the tool tips) in the application's colours.
    ControlColors.scheme: Environment.colorScheme

    // The presenter's view models the chat menu reads: its root's and its one chat view model.
    readonly property var root: MacWindowPresenter.root
    readonly property var chatViewModel: MacWindowPresenter.chatViewModel ?? null
    readonly property bool isAppReady: MacWindowPresenter.isAppReady

    VorlaCommands {
        id: commands
        objectName: "vorlaCommands"
        // The quick chat's key, none while the shortcut is off.
        quickChatShortcut: MacQuickChatShortcut.keySequence
    }
    MacCheckForUpdatesButton {
        id: updatesItem
    }

    // The application's menus, in the menu bar's order: the application menu, File, Edit, View,
    // "Chat" (only while the app is ready), Window and Help. Command is Ctrl here.
    menuBar: MenuBar {
        id: mainMenuBar
        objectName: "mainMenuBar"
        // Every menu keeps its place; "Chat" is in the bar only while the app is ready.
        delegate: MenuBarItem {
            id: barItem
            visible: barItem.menu !== chatMenu || window.isAppReady // qmllint disable unqualified
            width: barItem.visible ? barItem.implicitWidth : 0
        }
        Menu {
            objectName: "applicationMenu"
            title: commands.appName
            // The updater's item: "Check for Updates…", or "Relaunch to Update" while an update is
            // ready.
            MenuItem {
                objectName: "checkForUpdatesMenuItem"
                text: updatesItem.title
                enabled: updatesItem.enabled
                onTriggered: updatesItem.trigger()
            }
            MenuItem {
                objectName: "settingsMenuItem"
                text: qsTr("Settings…")
                enabled: commands.isMainStep
                onTriggered: commands.openSettings()
            }
            MenuItem {
                objectName: "connectorsMenuItem"
                text: qsTr("Connectors…")
                enabled: commands.isMainStep
                onTriggered: commands.openConnectors()
            }
            MenuItem {
                objectName: "agentsMenuItem"
                text: qsTr("Agents…")
                enabled: commands.isMainStep
                onTriggered: commands.openAgents()
            }
            MenuSeparator { }
            MenuItem {
                objectName: "quitMenuItem"
                action: quitAction
            }
        }
        // "Chat", right after the application menu; its title shows only while the app is ready.
        MacChatMenuItems {
            id: chatMenu
            objectName: "chatMenu"
            title: qsTr("Chat")
            menuModel: MacMenuModel
            actions: chatActions
            MenuItem {
                objectName: "stopReplyMenuItem"
                text: qsTr("Stop Reply")
                enabled: MacMenuModel.state.canStopReply
                onTriggered: MacMenuModel.stopReply()
            }
            Component.onCompleted: moveItem(count - 1, 0)
        }
        Menu {
            objectName: "fileMenu"
            title: qsTr("File")
            MenuItem {
                objectName: "newChatMenuItem"
                text: qsTr("New Chat")
                enabled: commands.canStartNewChat
                onTriggered: commands.newChat()
            }
            MenuItem {
                objectName: "newFamilyChatMenuItem"
                text: qsTr("New Family Chat")
                enabled: commands.canStartNewChat
                onTriggered: commands.newFamilyChat()
            }
            MenuItem {
                objectName: "quickChatMenuItem"
                text: commands.quickChatTitle
                enabled: commands.isMainStep
                onTriggered: commands.toggleQuickChat()
            }
        }
        Menu {
            objectName: "editMenu"
            title: qsTr("Edit")
            Menu {
                objectName: "findMenu"
                title: qsTr("Find")
                MenuItem {
                    objectName: "findMenuItem"
                    text: qsTr("Find…")
                    enabled: commands.canFind
                    onTriggered: commands.performFind()
                }
            }
        }
        Menu {
            objectName: "viewMenu"
            title: qsTr("View")
            MenuItem {
                objectName: "sidebarMenuItem"
                text: commands.sidebarTitle
                enabled: commands.isAppReady
                onTriggered: commands.toggleSidebar()
            }
            MenuSeparator { }
            MenuItem {
                objectName: "backMenuItem"
                text: qsTr("Back")
                enabled: commands.canGoBack
                onTriggered: commands.back()
            }
            MenuItem {
                objectName: "refreshMenuItem"
                text: qsTr("Refresh")
                enabled: commands.isAppReady
                onTriggered: commands.refresh()
            }
            MenuSeparator { }
            MenuItem {
                objectName: "actualSizeMenuItem"
                text: qsTr("Actual Size")
                enabled: commands.canActualSize
                onTriggered: commands.actualSize()
            }
            MenuItem {
                objectName: "biggerMenuItem"
                text: qsTr("Bigger")
                enabled: commands.canBigger
                onTriggered: commands.bigger()
            }
            MenuItem {
                objectName: "smallerMenuItem"
                text: qsTr("Smaller")
                enabled: commands.canSmaller
                onTriggered: commands.smaller()
            }
        }
        Menu {
            objectName: "windowMenu"
            title: qsTr("Window")
            MenuItem {
                objectName: "mainWindowMenuItem"
                text: commands.appName
                onTriggered: commands.showMainWindow()
            }
        }
        Menu {
            objectName: "helpMenu"
            title: qsTr("Help")
            MenuItem {
                objectName: "helpMenuItem"
                text: qsTr("Vorla Help")
                onTriggered: commands.showHelp()
            }
        }
    }

    // The menus' keys, in the main window (Command is Ctrl, Control is Meta); each acts only
    // while its item is enabled. The quick chat's key is the shortcut's own, none when it is off.
    Shortcut {
        objectName: "settingsShortcut"
        sequence: "Ctrl+,"
        enabled: commands.isMainStep
        onActivated: commands.openSettings()
    }
    Shortcut {
        objectName: "newChatShortcut"
        sequence: "Ctrl+N"
        enabled: commands.canStartNewChat
        onActivated: commands.newChat()
    }
    Shortcut {
        objectName: "newFamilyChatShortcut"
        sequence: "Ctrl+Shift+N"
        enabled: commands.canStartNewChat
        onActivated: commands.newFamilyChat()
    }
    Shortcut {
        objectName: "findShortcut"
        sequence: "Ctrl+F"
        enabled: commands.canFind
        onActivated: commands.performFind()
    }
    Shortcut {
        objectName: "sidebarShortcut"
        sequence: "Ctrl+Meta+S"
        enabled: commands.isAppReady
        onActivated: commands.toggleSidebar()
    }
    Shortcut {
        objectName: "backShortcut"
        sequence: "Ctrl+["
        enabled: commands.canGoBack
        onActivated: commands.back()
    }
    Shortcut {
        objectName: "refreshShortcut"
        sequence: "Ctrl+R"
        enabled: commands.isAppReady
        onActivated: commands.refresh()
    }
    Shortcut {
        objectName: "actualSizeShortcut"
        sequence: "Ctrl+0"
        enabled: commands.canActualSize
        onActivated: commands.actualSize()
    }
    Shortcut {
        objectName: "biggerShortcut"
        sequence: "Ctrl++"
        enabled: commands.canBigger
        onActivated: commands.bigger()
    }
    Shortcut {
        objectName: "smallerShortcut"
        sequence: "Ctrl+-"
        enabled: commands.canSmaller
        onActivated: commands.smaller()
    }
    Shortcut {
        objectName: "stopReplyShortcut"
        sequence: "Ctrl+."
        enabled: window.isAppReady && commands.canStopReply
        onActivated: commands.stopReply()
    }
    Shortcut {
        objectName: "quickChatShortcut"
        sequence: commands.quickChatShortcut
        enabled: commands.isMainStep && commands.quickChatShortcut.length > 0
        onActivated: commands.toggleQuickChat()
    }

    MacMenuStateRefresh {
        menu: MacMenuModel
        feed: window.root ? window.root.feedViewModel : null
        chat: window.chatViewModel
        chatList: window.root ? window.root.chatListViewModel : null
        isMainWindowKey: MacWindowPresenter.isMainWindowKey
        isAppReady: window.isAppReady
    }
    MacChatMenuActions {
        id: chatActions
        objectName: "chatMenuActions"
        menu: MacMenuModel
        feed: window.root ? window.root.feedViewModel : null
        chat: window.chatViewModel
        chatList: window.root ? window.root.chatListViewModel : null
    }
    // "Delete Chat…"'s key (Ctrl+Backspace): focused editable text keeps it.
    ChatDeleteKeyMonitor {
        objectName: "chatDeleteKey"
        onTriggered: chatActions.deleteChat()
    }
    // "Attach Files…"'s key; the action checks that a composer is on screen.
    Shortcut {
        objectName: "attachFilesShortcut"
        sequence: "Ctrl+Shift+A"
        onActivated: chatActions.attachFiles()
    }

    // "Quit Vorla": the reading place frozen first, then the application ends.
    Action {
        id: quitAction
        objectName: "quitAction"
        text: commands.quitTitle
        onTriggered: commands.quit()
    }
    // Ctrl+Q, wherever the focus is: the menu's action only answers its own item.
    Shortcut {
        objectName: "quitShortcut"
        sequence: "Ctrl+Q"
        context: Qt.ApplicationShortcut
        onActivated: quitAction.trigger()
    }

    MacAppPhaseEnvironment { }

    FillsSheetBackground {
        objectName: "mainWindowBackground"
        // The root view, once the presenter has its root view model (made before the window).
        Loader {
            objectName: "rootViewLoader"
            width: parent ? parent.width : 0
            height: parent ? parent.height : 0
            active: window.root !== null
            sourceComponent: MacRootView {
                presenter: MacWindowPresenter
                viewModel: MacWindowPresenter.root // qmllint disable type
                joinInvitation: MacWindowPresenter.joinInvitation // qmllint disable type
            }
        }
    }
}
