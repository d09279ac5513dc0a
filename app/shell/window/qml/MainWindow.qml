import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.DesignKit
import Vorla.Shell.Window

// The main window, for now: a small interim window until the main window's own screens land.
// It shows the screen its view model names for the root coordinator's state: the loading view,
// the top of the flow sheet (the onboarding story, the terms, the family step, the login flow's
// screens) or, in MAIN, the sidebar (300 wide, while the presenter has its root view model)
// beside the chat view, and a plain text naming any other place. Quit (its menu and
// Ctrl+Q) ends the application; closing the window only hides it.
ApplicationWindow {
    id: window
    // The window's identifier: a later start of the application brings the window named "main"
    // forward.
    objectName: "main"

    required property MainWindowViewModel viewModel

    title: "Vorla"
    width: 960
    height: 720
    minimumWidth: 520
    minimumHeight: 560
    color: DesignColors.asset("backgroundColor", Environment.colorScheme)
    Environment.theme: AppTheme.theme
    // The controls' style (the menu, the spinner) in the application's colours.
    palette.window: DesignColors.asset("backgroundColor", Environment.colorScheme)
    palette.windowText: DesignColors.asset("primaryTextColor", Environment.colorScheme)
    palette.base: DesignColors.asset("textBackgroundColor", Environment.colorScheme)
    palette.text: DesignColors.asset("primaryTextColor", Environment.colorScheme)
    palette.button: DesignColors.asset("backgroundColor", Environment.colorScheme)
    palette.buttonText: DesignColors.asset("primaryTextColor", Environment.colorScheme)
    palette.highlight: DesignColors.asset("accent", Environment.colorScheme)
    palette.highlightedText: DesignColors.asset("textBackgroundColor", Environment.colorScheme)
    palette.mid: DesignColors.asset("borderColorSubtle", Environment.colorScheme)

    menuBar: MenuBar {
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

    // One screen at a time, loaded from its file (in this folder) when its place comes: the
    // window's first frame waits only for the modules of the screen it shows.
    Loader {
        id: screen
        objectName: "screenLoader"
        anchors.fill: parent
        focus: true
        source: {
            switch (window.viewModel.screen) {
            case "story": return "StoryScreen.qml"
            case "terms": return "TermsScreen.qml"
            case "family": return "FamilyScreen.qml"
            case "login": return "LoginScreen.qml"
            case "chat": return "ChatScreen.qml"
            case "placeholder": return "PlaceholderScreen.qml"
            default: return "LoadingScreen.qml"
            }
        }
    }
}
