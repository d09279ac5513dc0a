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
// focus while the window is active. This window has no home feed: while the chat view shows, the
// feed's chat sheet counts as shown (what the chat menu and the back command read), also after
// something hid it (a deletion hides it before the chat moves on to a new chat).
Item {
    id: content
    objectName: "mainContent"
    // The split view's sidebar controller, which the sidebar's column reader finds.
    property SidebarSplitController sidebarController: SidebarSplitController { }
    readonly property var root: MacWindowPresenter.root
    readonly property var chat: MacWindowPresenter.chatViewModel
    readonly property var feed: root ? root.feedViewModel : null // qmllint disable type

    function showChatSheet() {
        if (content.feed !== null && chatView.active && !content.feed.isChatSheetShown)
            content.feed.isChatSheetShown = true
    }
    onFeedChanged: content.showChatSheet()
    Connections {
        target: content.feed
        function onIsChatSheetShownChanged() { Qt.callLater(content.showChatSheet) } // qmllint disable type
    }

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
        onActiveChanged: content.showChatSheet()
        Component.onCompleted: {
            MacWindowPresenter.setChatWidth(width)
            content.showChatSheet()
        }
        sourceComponent: ChatView {
            objectName: "chatView"
            viewModel: MacWindowPresenter.chatViewModel // qmllint disable type
            canAcquireFocus: window.active
            isChatVisible: true
            sidebarSelectingByKeyboard: () => MacWindowPresenter.isSidebarSelectingByKeyboard
        }
    }
}
