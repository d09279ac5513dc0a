// The main window's screens are loaded from their files by its screen loader when their place
// comes, in the loader's context: they reach the window (`window`) from there.
// qmllint disable unqualified
import QtQuick
import Vorla.Shell
import Vorla.Shell.Presenter
import Vorla.Sidebar
import Vorla.Shell.Window

// MAIN: the sidebar (while the presenter has its root view model) beside the chat pane, with the
// host prompt made for it.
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
