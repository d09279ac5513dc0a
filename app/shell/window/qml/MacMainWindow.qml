import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.Shell
import Vorla.Shell.Presenter
import Vorla.DesignKit
import Vorla.Chat.Screen
import Vorla.Shell.Window

// The application's one main window, named "main" and titled "Vorla": 1180 × 800 at first,
// never smaller than its content's 906 × 640 (the sidebar's least, the split's handle and the
// home's least); the window system does not restore it (the
// presenter saves and restores its frame). Its content is the root view over the presenter's root
// view model and join invitation, on the app background with the window theme, in the
// application's phase. The menu bar is the application's command set (VorlaCommands): the
// application menu, "Chat" while the presenter reports the app ready ("Stop
// Reply", then the chat menu's entries, enabled from the menu model's state), File, Edit, View,
// Window (Minimize, Close and the window itself) and Help.
// Closing the window does not end the application.

ApplicationWindow {
    id: window
    // The window's identifier: the window presenter adopts the window named "main".
    objectName: "main"

    title: qsTr("Vorla")
    width: 1180
    height: 800
    // The root view's minimum: 260 + 6 + 640.
    minimumWidth: 906
    minimumHeight: 640
    color: DesignColors.asset("backgroundColor", Environment.colorScheme)
    Environment.theme: AppTheme.theme
    // The controls' style (the menus, the spinner, the tool tips) in the application's colours.
    ControlColors.scheme: Environment.colorScheme

    // The presenter's view models the chat menu reads: its root's and its one chat view model.
    readonly property var root: MacWindowPresenter.root
    readonly property var chatViewModel: MacWindowPresenter.chatViewModel ?? null
    readonly property bool isAppReady: MacWindowPresenter.isAppReady

    // The text field or area that last held this window's keyboard, null once it goes away or
    // when something else that is no menu took the keyboard.
    property Item editedText: null
    // The same, read as a text field or area by the menu's items.
    readonly property var edited: window.editedText
    onActiveFocusItemChanged: {
        const item = window.activeFocusItem
        if (item instanceof TextEdit || item instanceof TextInput)
            window.editedText = item
        else if (item !== null && !window.isInMenu(item))
            window.editedText = null
    }
    function isInMenu(item: Item): bool {
        // A menu's rows lie in the window's overlay, with the popups.
        for (let at = item; at !== null; at = at.parent) {
            if (at instanceof MenuBar || at instanceof MenuBarItem || at === Overlay.overlay)
                return true
        }
        return false
    }
    // Runs the text-editing action `name` ("undo", "cut", …) on the edited text, with the
    // keyboard back in it.
    function editText(name: string) {
        const item = window.editedText
        if (item === null)
            return
        item.forceActiveFocus()
        item[name]()
    }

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
    // "Chat" (only while the app is ready), Window and Help. Each entry with a key shows it and
    // answers it in every window of the application while the entry is enabled (Command is Ctrl
    // here, Control is Meta); the quick chat's key is the shortcut's own, none while it is off.
    // The quick chat's recorder compares with these entries.
    menuBar: MenuBar {
        id: mainMenuBar
        objectName: "mainMenuBar"
        // Every menu keeps its place; "Chat" is in the bar only while the app is ready. A title is
        // highlighted only while its menu is open, and one click opens it.
        delegate: MacMenuBarItem {
            id: barItem
            visible: barItem.menu !== chatMenu || window.isAppReady // qmllint disable unqualified
            width: barItem.visible ? barItem.implicitWidth : 0
            showsMnemonic: menuKeys.isAltHeld // qmllint disable unqualified
        }
        MacMenu {
            objectName: "applicationMenu"
            // Its mnemonic is its second letter: View has the first.
            title: MacMenuMnemonics.marked(commands.appName, 1)
            // The updater's item: "Check for Updates…", or "Relaunch to Update" while an update is
            // ready.
            MacMenuEntry {
                objectName: "checkForUpdatesMenuItem"
                text: updatesItem.title
                enabled: updatesItem.enabled
                onTriggered: updatesItem.trigger()
            }
            MacMenuEntry {
                objectName: "settingsMenuItem"
                keys: "Ctrl+,"
                text: qsTr("Settings…")
                enabled: commands.isMainStep
                onTriggered: commands.openSettings()
            }
            MacMenuEntry {
                objectName: "connectorsMenuItem"
                text: qsTr("Connectors…")
                enabled: commands.isMainStep
                onTriggered: commands.openConnectors()
            }
            MacMenuEntry {
                objectName: "agentsMenuItem"
                text: qsTr("Agents…")
                enabled: commands.isMainStep
                onTriggered: commands.openAgents()
            }
            MenuSeparator { }
            MacMenuEntry {
                objectName: "quitMenuItem"
                keys: "Ctrl+Q"
                // Ctrl+Q quits under a sheet or an alert too, of this window or of the quick chat's panel.
                actsUnderModalLayers: true
                text: quitAction.text
                onTriggered: quitAction.trigger()
            }
        }
        // "Chat", right after the application menu; its title shows only while the app is ready.
        MacChatMenuItems {
            id: chatMenu
            objectName: "chatMenu"
            title: qsTr("&Chat")
            menuModel: MacMenuModel
            actions: chatActions
            MacMenuEntry {
                objectName: "stopReplyMenuItem"
                keys: "Ctrl+."
                text: qsTr("Stop Reply")
                enabled: MacMenuModel.state.canStopReply
                onTriggered: MacMenuModel.stopReply()
            }
            Component.onCompleted: moveItem(count - 1, 0)
        }
        MacMenu {
            objectName: "fileMenu"
            title: qsTr("&File")
            MacMenuEntry {
                objectName: "newChatMenuItem"
                keys: "Ctrl+N"
                text: qsTr("New Chat")
                enabled: commands.canStartNewChat
                onTriggered: commands.newChat()
            }
            MacMenuEntry {
                objectName: "newFamilyChatMenuItem"
                keys: "Ctrl+Shift+N"
                text: qsTr("New Family Chat")
                enabled: commands.canStartNewChat
                onTriggered: commands.newFamilyChat()
            }
            MacMenuEntry {
                objectName: "quickChatMenuItem"
                keys: commands.quickChatShortcut
                text: commands.quickChatTitle
                enabled: commands.isMainStep
                onTriggered: commands.toggleQuickChat()
            }
        }
        MacMenu {
            objectName: "editMenu"
            title: qsTr("&Edit")
            // The text-editing items act on the text field that last held the keyboard (the
            // open menu takes it meanwhile); the field itself answers their keys.
            MacMenuEntry {
                objectName: "undoMenuItem"
                keys: "Ctrl+Z"
                ownsKey: false
                text: qsTr("Undo")
                enabled: window.edited !== null && window.edited.canUndo
                onTriggered: window.editText("undo")
            }
            MacMenuEntry {
                objectName: "redoMenuItem"
                keys: "Ctrl+Shift+Z"
                ownsKey: false
                text: qsTr("Redo")
                enabled: window.edited !== null && window.edited.canRedo
                onTriggered: window.editText("redo")
            }
            MenuSeparator { }
            MacMenuEntry {
                objectName: "cutMenuItem"
                keys: "Ctrl+X"
                ownsKey: false
                text: qsTr("Cut")
                enabled: window.edited !== null && !window.edited.readOnly
                         && window.edited.selectedText.length > 0
                onTriggered: window.editText("cut")
            }
            MacMenuEntry {
                objectName: "copyMenuItem"
                keys: "Ctrl+C"
                ownsKey: false
                text: qsTr("Copy")
                enabled: window.edited !== null && window.edited.selectedText.length > 0
                onTriggered: window.editText("copy")
            }
            MacMenuEntry {
                objectName: "pasteMenuItem"
                keys: "Ctrl+V"
                ownsKey: false
                text: qsTr("Paste")
                enabled: window.edited !== null && window.edited.canPaste
                onTriggered: window.editText("paste")
            }
            MacMenuEntry {
                objectName: "selectAllMenuItem"
                keys: "Ctrl+A"
                ownsKey: false
                text: qsTr("Select All")
                enabled: window.edited !== null && window.edited.length > 0
                onTriggered: window.editText("selectAll")
            }
            MenuSeparator { }
            MacMenu {
                objectName: "findMenu"
                title: qsTr("Find")
                MacMenuEntry {
                    objectName: "findMenuItem"
                    keys: "Ctrl+F"
                    text: qsTr("Find…")
                    enabled: commands.canFind
                    onTriggered: commands.performFind()
                }
            }
        }
        MacMenu {
            objectName: "viewMenu"
            title: qsTr("&View")
            MacMenuEntry {
                objectName: "sidebarMenuItem"
                keys: "Ctrl+Meta+S"
                text: commands.sidebarTitle
                enabled: commands.isAppReady
                onTriggered: commands.toggleSidebar()
            }
            MenuSeparator { }
            MacMenuEntry {
                objectName: "backMenuItem"
                keys: "Ctrl+["
                text: qsTr("Back")
                enabled: commands.canGoBack
                moreKeys: ["Alt+Left"]
                onTriggered: commands.back()
            }
            MacMenuEntry {
                objectName: "refreshMenuItem"
                keys: "Ctrl+R"
                text: qsTr("Refresh")
                enabled: commands.isAppReady
                onTriggered: commands.refresh()
            }
            MenuSeparator { }
            MacMenuEntry {
                objectName: "actualSizeMenuItem"
                keys: "Ctrl+0"
                text: qsTr("Actual Size")
                enabled: commands.canActualSize
                onTriggered: commands.actualSize()
            }
            MacMenuEntry {
                objectName: "biggerMenuItem"
                keys: "Ctrl++"
                text: qsTr("Bigger")
                enabled: commands.canBigger
                onTriggered: commands.bigger()
            }
            MacMenuEntry {
                objectName: "smallerMenuItem"
                keys: "Ctrl+-"
                text: qsTr("Smaller")
                enabled: commands.canSmaller
                onTriggered: commands.smaller()
            }
        }
        // The window's own keys, as this desktop's windows have them: they act on this window
        // while it has the focus (closing it leaves the application running, as its close button
        // does).
        MacMenu {
            objectName: "windowMenu"
            title: qsTr("&Window")
            MacMenuEntry {
                objectName: "minimizeMenuItem"
                keys: "Ctrl+M"
                keyContext: Qt.WindowShortcut
                text: qsTr("Minimize")
                onTriggered: window.showMinimized()
            }
            MacMenuEntry {
                objectName: "closeWindowMenuItem"
                keys: "Ctrl+W"
                // Like the other menus' keys it acts on nothing beneath a sheet or an alert of
                // the window: the layer keeps the keyboard.
                keyContext: Qt.WindowShortcut
                text: qsTr("Close")
                onTriggered: window.close()
            }
            MenuSeparator { }
            MacMenuEntry {
                objectName: "mainWindowMenuItem"
                text: commands.appName
                onTriggered: commands.showMainWindow()
            }
        }
        MacMenu {
            objectName: "helpMenu"
            title: qsTr("&Help")
            MacMenuEntry {
                objectName: "helpMenuItem"
                text: qsTr("Vorla Help")
                onTriggered: commands.showHelp()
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
    // "Delete Chat…"'s key (Ctrl+Backspace): focused editable text keeps it.
    ChatDeleteKeyMonitor {
        objectName: "chatDeleteKey"
        onTriggered: chatActions.deleteChat()
    }

    // F10 opens the bar's first menu, and closes it again; while Alt is held the titles show
    // their letters (Alt with a title's letter opens its menu: the bar's own).
    MacMenuMnemonicKeys {
        id: menuKeys
        objectName: "menuBarKeys"
        menuBar: mainMenuBar
    }

    // "Quit Vorla" (Ctrl+Q, its menu entry's key): the reading place frozen first, then the
    // application ends.
    Action {
        id: quitAction
        objectName: "quitAction"
        // Read once (the title never changes), so the action reads nothing of the window as
        // it goes.
        Component.onCompleted: quitAction.text = commands.quitTitle
        onTriggered: commands.quit()
    }
    // The quick chat's recorder compares with this window's menus.
    Binding {
        target: MacQuickChatShortcut
        property: "menuBar"
        value: mainMenuBar
    }

    MacAppPhaseEnvironment { }

    // The focus ring around whatever control the keyboard reaches by Tab, sheets included.
    MacKeyboardFocusMark { }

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
