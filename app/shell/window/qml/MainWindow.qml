import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.Shell
import Vorla.Shell.Presenter
import Vorla.DesignKit
import Vorla.Chat.Screen
import Vorla.Chat.Frames
import Vorla.RootFlow
import Vorla.Settings
import Vorla.Shell.Window

// The main window, for now: an interim window until the main window's own root view lands. Under
// the flow sheets (one at a time, from the presenter's root view model: onboarding, sign-in,
// settings, connectors, agents, the legal update and the forced update) it shows the loading view
// until the user is placed and behind the onboarding, legal update and app update sheets, and
// otherwise its main content: the sidebar (300 wide, while the presenter has its root view model)
// beside the chat view. Quit (its menu and
// Ctrl+Q) ends the application; closing the window saves its frame and releases it (the window
// presenter makes a new one when something needs it). While the presenter reports the
// app ready the menu bar also has "Chat": "Stop Reply", then the chat menu's entries, enabled
// from the menu model's state, which follows the presenter's root view models and chat.
ApplicationWindow {
    id: window
    // The window's identifier: the window presenter adopts the window named "main".
    objectName: "main"

    required property MainWindowViewModel viewModel

    title: "Vorla"
    width: 1180
    height: 800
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

    ScreenBackground {
        anchors.fill: parent
    }

    // The loading view or the main content, loaded from its file (in this folder) when its place
    // comes: the window's first frame waits only for the modules of the screen it shows.
    Loader {
        id: screen
        objectName: "screenLoader"
        anchors.fill: parent
        focus: true
        // The space the chat's parts that lie over the conversation report their frames in.
        ChatFrameSpace.name: "chatDrawer"
        source: window.viewModel.screen === "chat" ? "ChatScreen.qml" : "LoadingScreen.qml"
    }

    // The flows, one sheet at a time over what the window shows, while the presenter has its root
    // view model (the window tests have none).
    Loader {
        id: flowSheets
        objectName: "rootFlowSheetsLoader"
        anchors.fill: parent
        active: window.root !== null
        sourceComponent: RootFlowSheets {
            viewModel: MacWindowPresenter.root // qmllint disable type
            joinInvitation: MacWindowPresenter.joinInvitation // qmllint disable type
            pushPermission: PushPermissionViewModel { }
        }
    }
}
