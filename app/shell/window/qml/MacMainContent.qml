pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Vorla.Shell
import Vorla.Chat.Frames
import Vorla.Home
import Vorla.Sidebar
import Vorla.Shell.Window

// The main window's content once the user is placed: the sidebar beside the home screen in a
// split view, with the chat card over both. A file of its own so that its screens are read only
// when the root view first shows it, not with the window. The sidebar gives way to the home as
// the window narrows (never under its least, 260), so the home always has its least, 640;
// collapsed, the column keeps only its toolbar (its show-sidebar button among them), over the
// home's top, and the split has no handle.
Item {
    id: content
    objectName: "mainContent"

    // The root view it fills: its view models and whether the composer may take the keyboard.
    required property MacRootView rootView

    SplitView {
        id: split
        objectName: "mainSplitView"
        anchors.fill: parent
        orientation: Qt.Horizontal
        // Only lays out the sidebar and the home: no object to a reader (a nameless panel around both).
        Accessible.ignored: true
        // The sidebar's column reader finds the controller here.
        property SidebarSplitController sidebarController: SidebarSplitController { }
        readonly property bool isSidebarCollapsed: split.sidebarController.isCollapsed
        readonly property real handleWidth: split.isSidebarCollapsed ? 0 : 6
        readonly property real homeLeast: 640
        // The sidebar's toolbar row (MacChatSidebarContent's toolbarHeight).
        readonly property real collapsedToolbarHeight: 52

        handle: Rectangle {
            implicitWidth: split.handleWidth
            color: SplitHandle.pressed ? split.palette.mid
                                       : SplitHandle.hovered ? split.palette.midlight : split.palette.button
        }

        MacChatSidebarView {
            objectName: "mainSidebar"
            // In front of the home: the collapsed column's toolbar stands over the home's top.
            z: 1
            SplitView.minimumWidth: split.isSidebarCollapsed ? 0 : 260
            SplitView.preferredWidth: 300
            SplitView.maximumWidth: split.isSidebarCollapsed
                                    ? 0 : Math.max(260, Math.min(380, split.width - split.homeLeast - split.handleWidth))
            viewModel: content.rootView.viewModel.chatListViewModel
            // Tab from the list moves into the conversation shown beside it.
            listLeadsInto: cardLayer
        }
        Item {
            id: detail
            objectName: "detailColumn"
            SplitView.minimumWidth: split.homeLeast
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
                // Below the collapsed sidebar's toolbar, which stands over the home's top row.
                anchors.topMargin: split.isSidebarCollapsed ? split.collapsedToolbarHeight : 0
                feed: content.rootView.feed
                chat: content.rootView.chat
                isScrollLocked: false
                canAcquireFocus: content.rootView.canFocusComposer
                isChatVisible: content.rootView.canFocusComposer
                // No menu button, so nothing opens a drawer.
                showsMenuButton: false
            }
        }
    }
    HomeChatCardLayer {
        id: cardLayer
        anchors.fill: split
        ChatFrameSpace.name: "chatDrawer"
        feed: content.rootView.feed
        chat: content.rootView.chat
        isHomeActive: content.rootView.canFocusComposer
    }
}
