import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.Shell
import Vorla.Shell.Presenter
import Vorla.DesignKit
import Vorla.Chat.Frames
import Vorla.Home
import Vorla.RootFlow
import Vorla.RootFlow.Model
import Vorla.Settings
import Vorla.Sidebar
import Vorla.Shell.Window

// The main window's content: the loading view until the user is placed (and behind the
// onboarding, legal update and app update sheets), otherwise the sidebar beside the home screen
// with the chat card over both; the flow sheets over either. The window reader hands the window
// to the presenter; the focus rules (MacRootViewFocus) hand the keyboard to the chat composer.
Item {
    id: root
    objectName: "macRootView"

    required property MacWindowPresenter presenter
    required property RootViewModel viewModel
    required property JoinInvitationViewModel joinInvitation
    // Made once with the view and kept for its life.
    // Follows the shared core while the root is shown.
    readonly property PushPermissionViewModel pushPermission: PushPermissionViewModel { observing: root.visible }

    readonly property var feed: root.viewModel.feedViewModel
    readonly property var chat: root.viewModel.chatViewModel
    readonly property bool showsMain: focusRules.showsMain
    readonly property bool canFocusComposer: focusRules.canFocusComposer

    implicitWidth: 1180
    implicitHeight: 800

    MacRootViewFocus {
        id: focusRules
        presenter: root.presenter
        viewModel: root.viewModel
        pushPermission: root.pushPermission
    }

    Rectangle {
        anchors.fill: parent
        color: DesignColors.asset("backgroundColor", Environment.colorScheme)
    }

    MacWindowReader {
        onWindowEntered: window => root.presenter.attach(window)
    }

    Loader {
        id: loading
        objectName: "loadingContent"
        anchors.fill: parent
        active: !root.showsMain
        sourceComponent: Rectangle {
            color: DesignColors.asset("backgroundColor", Environment.colorScheme)
            LoadingView {
                objectName: "loadingView"
                anchors.fill: parent
            }
        }
    }

    Loader {
        id: main
        objectName: "mainContentLoader"
        anchors.fill: parent
        active: root.showsMain
        // Qt 6.4's lint takes the component's reads of the root view for unqualified ones.
        // qmllint disable unqualified
        sourceComponent: Item {
            objectName: "mainContent"
            SplitView {
                id: split
                objectName: "mainSplitView"
                anchors.fill: parent
                orientation: Qt.Horizontal
                // The sidebar's column reader finds the controller here.
                property SidebarSplitController sidebarController: SidebarSplitController { }

                MacChatSidebarView {
                    objectName: "mainSidebar"
                    visible: !split.sidebarController.isCollapsed
                    SplitView.minimumWidth: 260
                    SplitView.preferredWidth: 300
                    SplitView.maximumWidth: 380
                    viewModel: root.viewModel.chatListViewModel
                }
                Item {
                    id: detail
                    objectName: "detailColumn"
                    SplitView.minimumWidth: 640
                    SplitView.preferredWidth: 880
                    SplitView.fillWidth: true
                    ChatFrameSpace.name: "chatDrawer"

                    // Its frame in the window's content (the root view fills it): its width is
                    // the detail column's, and the toasts stand in it.
                    readonly property rect frame: Qt.rect(detail.x, detail.y, detail.width, detail.height)
                    onFrameChanged: {
                        MacDetailColumn.width = detail.width
                        MacToasts.mainColumnChanged(detail.frame)
                    }
                    Component.onCompleted: {
                        MacDetailColumn.width = detail.width
                        MacToasts.mainColumnChanged(detail.frame)
                    }

                    HomeView {
                        anchors.fill: parent
                        feed: root.feed
                        chat: root.chat
                        isScrollLocked: false
                        canAcquireFocus: root.canFocusComposer
                        isChatVisible: root.canFocusComposer
                        // No menu button, so nothing opens a drawer.
                        showsMenuButton: false
                    }
                }
            }
            HomeChatCardLayer {
                anchors.fill: split
                ChatFrameSpace.name: "chatDrawer"
                feed: root.feed
                chat: root.chat
                isHomeActive: root.canFocusComposer
            }
        }
    }

    // qmllint enable unqualified

    RootFlowSheets {
        anchors.fill: parent
        viewModel: root.viewModel
        joinInvitation: root.joinInvitation
        pushPermission: root.pushPermission
    }
}
