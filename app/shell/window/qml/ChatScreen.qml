// The main window's screens are loaded from their files by its screen loader when their place
// comes, in the loader's context: they reach the window (`window`) from there.
// qmllint disable unqualified
import QtQuick
import Vorla.Shell
import Vorla.Shell.Presenter
import Vorla.Sidebar
import Vorla.Chat.Screen
import Vorla.Shell.Window

// MAIN: the sidebar (while the presenter has its root view model) beside the chat view over the
// presenter's chat screen view model (while it has one), with the host prompt made for its
// composer. The chat view's width is the detail column's chat width; it may take the keyboard
// focus while the window is active.
Item {
    objectName: "mainContent"
    // The split view's sidebar controller, which the sidebar's column reader finds.
    property SidebarSplitController sidebarController: SidebarSplitController { }
    readonly property var root: MacWindowPresenter.root
    readonly property var chat: MacWindowPresenter.chatViewModel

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
    Loader {
        id: chatView
        objectName: "chatViewLoader"
        active: parent.chat !== null
        x: sidebar.width
        width: parent.width - sidebar.width
        height: parent.height
        onWidthChanged: MacWindowPresenter.setChatWidth(width)
        Component.onCompleted: MacWindowPresenter.setChatWidth(width)
        sourceComponent: ChatView {
            objectName: "chatView"
            viewModel: MacWindowPresenter.chatViewModel // qmllint disable type
            hostPrompt: window.viewModel.hostPrompt
            canAcquireFocus: window.active
            isChatVisible: true
            sidebarSelectingByKeyboard: () => MacWindowPresenter.isSidebarSelectingByKeyboard
        }
    }
}
