import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.DesignKit
import Vorla.Onboarding
import Vorla.SignIn
import Vorla.Shell
import Vorla.Shell.Presenter
import Vorla.Sidebar
import Vorla.Shell.Window

// The main window, for now: a small interim window until the main window's own screens land.
// It shows the screen its view model names for the root coordinator's state: the loading view,
// the top of the flow sheet (the onboarding story, the terms, the family step, the login flow's
// screens) or, in MAIN, the sidebar (300 wide, while the presenter has its root view model)
// beside the chat pane, and a plain text naming any other place. Quit (its menu and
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

    Loader {
        id: screen
        objectName: "screenLoader"
        anchors.fill: parent
        focus: true
        sourceComponent: {
            switch (window.viewModel.screen) {
            case "story": return storyScreen
            case "terms": return termsScreen
            case "family": return familyScreen
            case "login": return loginScreen
            case "chat": return chatScreen
            case "placeholder": return placeholderScreen
            default: return loadingScreen
            }
        }
    }

    // One screen at a time, made when its place comes. Qt 6.4's lint takes the components' reads
    // of the window for unqualified ones.
    // qmllint disable unqualified
    Component {
        id: loadingScreen
        LoadingView {
            objectName: "loadingView"
        }
    }
    Component {
        id: storyScreen
        OnboardingStoryView {
            onGetStarted: window.viewModel.getStarted()
        }
    }
    Component {
        id: termsScreen
        LegalAcknowledgmentView {}
    }
    Component {
        id: familyScreen
        InterimFamilyStep {
            onContinued: window.viewModel.familyCompleted()
        }
    }
    Component {
        id: loginScreen
        LoginFlowView {
            step: window.viewModel.loginStep
        }
    }
    Component {
        id: chatScreen
        Item {
            objectName: "mainContent"
            // The split view's sidebar controller, which the sidebar's column reader finds.
            property SidebarSplitController sidebarController: SidebarSplitController { }
            readonly property var root: MacWindowPresenter.root

            Loader {
                id: sidebar
                objectName: "sidebarLoader"
                active: parent.root !== null
                width: !active ? 0 : (parent.sidebarController.isCollapsed ? 180 : 300)
                height: parent.height
                sourceComponent: MacChatSidebarView {
                    objectName: "mainSidebar"
                    viewModel: MacWindowPresenter.root.chatListViewModel // qmllint disable type
                }
            }
            ChatPane {
                objectName: "chatPane"
                x: sidebar.width
                width: parent.width - sidebar.width
                height: parent.height
                viewModel: window.viewModel.chatPane
                hostPrompt: window.viewModel.hostPrompt
            }
        }
    }
    Component {
        id: placeholderScreen
        Item {
            objectName: "stepPlaceholder"
            Text {
                objectName: "stepPlaceholderText"
                anchors.centerIn: parent
                text: window.viewModel.stepName
                textFormat: Text.PlainText
                font: DesignKit.font("Figtree-Medium", 17)
                color: DesignColors.asset("secondaryTextColor", Environment.colorScheme)
            }
        }
    }
    // qmllint enable unqualified
}
