import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.DesignKit
import Vorla.Composer
import Vorla.Chat.Screen
import Vorla.Home

// The home screen, the content of the main window's detail column: a stack whose root is the
// home feed and whose one pushed screen is the note focus screen, shown while the feed's `path`
// holds "focus". The stack only follows `path` (going back is the Back action's); a new
// `stackIdentity` builds it afresh. The feed carries its alerts (in front while isFeedInFront),
// the file drop target (while `isChatVisible`, handing the files to the chat's dropFilesOnHome)
// and the chat-menu sheets; the focus screen carries its alerts (while isShowingFocus), the
// window chrome, its Back button ("ic_chevron_left", "Back") and Escape (while the screen is
// visible at the focus step and neither the chat input nor the chat sheet has it), and reports
// its coming and going to the feed. Its state is HomeScreenState's, which also hands the chat's
// focus requests on to the composer.
// Inputs in order: feed, chat, isScrollLocked (not used here), canAcquireFocus, isChatVisible,
// showsMenuButton, onOpenDrawer, ownsCloudSync.
Item {
    id: root

    required property var feed
    required property var chat
    property bool isScrollLocked: false
    property bool canAcquireFocus: true
    property bool isChatVisible: true
    property bool showsMenuButton: false
    property var onOpenDrawer: null
    // Whether the feed makes its own family-and-security view model (galleries without one: false).
    property bool ownsCloudSync: true

    readonly property HomeScreenState screenState: screenState

    objectName: "homeView"

    HomeScreenState {
        id: screenState
        feed: root.feed
        chat: root.chat
        canAcquireFocus: root.canAcquireFocus
        isChatVisible: root.isChatVisible
    }
    Component.onCompleted: screenState.appeared()

    // One stack per identity: a new one drops the old with its pushed screens. The delegates read
    // the screen's id (Qt 6.4's lint takes it for unqualified).
    // qmllint disable unqualified
    Repeater {
        model: [root.feed.stackIdentity]

        Item {
            id: stack
            objectName: "homeStack"
            width: root.width
            height: root.height

            MacAttachmentDropTarget {
                id: drop
                objectName: "homeDropTarget"
                anchors.fill: parent
                isEnabled: root.isChatVisible
                cornerRadius: 16
                inset: 8
                isFieldTargeted: false
                Component.onCompleted: root.screenState.receiveDrops(drop)

                FeedView {
                    anchors.fill: parent
                    viewModel: root.feed
                    chatViewModel: root.chat
                    showsMenuButton: root.showsMenuButton
                    onOpenDrawer: root.onOpenDrawer
                    ownsCloudSync: root.ownsCloudSync
                }
                HomeActionAlerts {
                    layerName: "feed"
                    feed: root.feed
                    chat: root.chat
                    isActive: root.canAcquireFocus && root.feed.isFeedInFront
                }
                MacChatMenuSheets {
                    chat: root.chat
                    isInFront: root.feed.isFeedInFront
                }
                MacDropHighlight {
                    target: drop
                }
            }

            // The note's page takes the keyboard on its first control as it comes in front of
            // the home, and gives it back to what opened it (a sticky) as it goes.
            KeyboardBackOnClose {
                holder: focusDestination.item as Item
                takesKeyboard: true
            }
            Loader {
                id: focusDestination
                objectName: "homeFocusDestination"
                anchors.fill: parent
                // Until the feed comes to the front: the note's screen, with its bar holding the
                // keyboard, leaves in the turn the feed's bar comes, not before.
                active: root.feed.path.indexOf("focus") >= 0 || root.feed.isShowingFocus
                sourceComponent: focusScreen
            }
        }
    }

    Component {
        id: focusScreen

        Item {
            id: screen
            // The note's title as the page last showed it: kept as the page goes (the note leaves
            // the focus, its title emptied, a moment before the page does).
            readonly property string noteTitle: noteView.focusState.title
            property string spokenTitle: ""
            onNoteTitleChanged: if (screen.noteTitle !== "") screen.spokenTitle = screen.noteTitle

            objectName: "homeFocusScreen"
            // The note's page stands over the home: what it covers leaves the Tab loop. While it is
            // in front (no chat card over it) it holds the loop, as the dialog a reader is told it
            // is: Tab and Shift+Tab go round its controls and never leave it for the sidebar.
            FocusChain.covers: true
            FocusChain.holdsLoop: root.feed.isShowingFocus
            // A page of its own to a screen reader, as a sheet is: a dialog named by the note,
            // which a reader says as the keyboard comes into it; never told nameless as it goes.
            Accessible.role: Accessible.Dialog
            Accessible.name: screen.spokenTitle

            Component.onCompleted: {
                screen.spokenTitle = screen.noteTitle
                root.feed.screenAppeared("focus")
            }
            Component.onDestruction: if (root.feed) root.feed.screenDisappeared("focus")

            ScreenBackground {}
            // The page takes every press, of any button, where its own content leaves it, as the
            // card's panel and the sheets do: nothing of the home beneath it answers a press.
            PointerShield {
                objectName: "homeFocusPointerShield"
                anchors.fill: parent
            }
            // Back is the page's first stop, as on every page with a Back (the Tab loop follows
            // the items' order); drawn over the note's column.
            ToolbarIconButton {
                id: back
                objectName: "homeBackButton"
                z: 1
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.margins: 8
                icon: "ic_chevron_left"
                title: DesignKit.localized("Back")
                showsAttentionDot: false
                onAction: root.screenState.goBack(false)

                ToolTip.visible: back.hovered
                ToolTip.text: DesignKit.localized("Back")
            }
            NoteFocusView {
                id: noteView
                anchors.fill: parent
                viewModel: root.feed
                chatViewModel: root.chat
            }
            HomeActionAlerts {
                layerName: "focus"
                feed: root.feed
                chat: root.chat
                isActive: root.canAcquireFocus && root.feed.isShowingFocus
            }
            MacWindowChrome {}

            CancelKeys {
                objectName: "homeBackEscape"
                active: root.screenState.escapeGoesBack
                onTriggered: (key, flags) => root.screenState.goBack(HomeScreenActions.isCommandPeriod(key, flags))
            }
            MacChatMenuSheets {
                chat: root.chat
                isInFront: root.feed.isShowingFocus
            }
        }
    }
    // qmllint enable unqualified
}
