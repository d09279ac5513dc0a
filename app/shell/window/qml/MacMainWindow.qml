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
// application's phase. Until the application's own commands land the menu bar has the
// application menu with Quit (and Ctrl+Q) and, while the presenter reports the app ready, "Chat":
// "Stop Reply", then the chat menu's entries, enabled from the menu model's state. Closing the
// window does not end the application.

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

    menuBar: MenuBar {
        id: mainMenuBar
        objectName: "mainMenuBar"
        Menu {
            objectName: "applicationMenu"
            title: qsTr("Vorla")
            MenuItem {
                objectName: "quitMenuItem"
                action: quitAction
            }
        }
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
    // "Chat", in the menu bar after the application menu only while the app is ready (taken out,
    // not removed: removeMenu would destroy it).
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
    onIsAppReadyChanged: {
        if (window.isAppReady && mainMenuBar.count === 1)
            mainMenuBar.insertMenu(1, chatMenu)
        else if (!window.isAppReady && mainMenuBar.count > 1)
            mainMenuBar.takeMenu(1)
    }
    Component.onCompleted: {
        if (window.isAppReady && mainMenuBar.count === 1)
            mainMenuBar.insertMenu(1, chatMenu)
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

    Action {
        id: quitAction
        objectName: "quitAction"
        text: qsTr("Quit")
        onTriggered: Qt.quit()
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
