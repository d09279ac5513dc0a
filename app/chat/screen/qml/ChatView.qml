import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.DesignKit
import Vorla.Mascot
import Vorla.Links
import Vorla.Composer
import Vorla.Composer.Bar
import Vorla.Chat
import Vorla.Chat.Frames
import Vorla.Family
import Vorla.Settings
import Vorla.Chat.Screen

// The conversation screen: one conversation of the chat screen's view model with its header,
// its message list (or the history error panel), the mascot over the list, the composer bar at
// the bottom, the report sheet and the file-drop target around everything. Layers, bottom to
// top: the content area, the mascot overlay (not while no model is available), the composer
// area (the bar in the composer column over a fade to the background), the header; then the
// alerts and sheets, the maps chooser around it all and, outermost, the drop target (refused in
// an agent's conversation or without a model). What it works out and the reactions it runs are
// ChatViewState's (viewState); the list, the error panel and the composer call the shared chat view model.
// The mascot's journey, its activity and the send motion reach the content and the composer as
// the environment values chatQuibJourney, chatQuibActivity and chatSendMotion. It reads the input
// bar's frame in the chat's frame space ("chatDrawer", declared by the view hosting the chat) as
// `inputBarFrame`; the composer area itself is laid out from the bar's height.
//
// Inputs: viewModel (the chat screen's view model), onOpenDrawer (the toolbar menu button's
// action), isScrollLocked, canAcquireFocus, isChatVisible, showsMenuButton, onClose (null: no
// close button) and
// sidebarSelectingByKeyboard (a function: whether the sidebar's selection moves by key, which
// with a list holding the focus, KeyLoop.focusIsInList(), keeps the keyboard there: no focus
// request is taken meanwhile, whenever it was raised).
Item {
    id: root

    required property ChatViewModel viewModel
    property var onOpenDrawer: null
    property bool isScrollLocked: false
    property bool canAcquireFocus: true
    property bool isChatVisible: true
    property bool showsMenuButton: false
    property var onClose: null
    property var sidebarSelectingByKeyboard: null

    // The header's shared flags (the rename alert, its text, the delete confirmation).
    readonly property ChatConversationFlags flags: flags

    readonly property ChatViewState viewState: viewState
    readonly property ChatQuibJourney quibJourney: journey
    readonly property ChatSendMotion sendMotion: motion
    readonly property int scheme: Environment.colorScheme
    // The composer bar's frame in the chat's frame space (the zero rectangle without one).
    readonly property rect inputBarFrame: ChatFrameSpace.inputBarFrame

    objectName: "chatView"
    implicitWidth: 720
    implicitHeight: 720

    ChatConversationFlags {
        id: flags
    }
    ChatQuibJourney {
        id: journey
    }
    ChatSendMotion {
        id: motion
    }
    ChatLatestReplyFooter {
        id: footer
    }
    CloudSyncViewModel { // qmllint disable property
        id: cloudSync
    }
    FamilyMembersViewModel { // qmllint disable property
        id: members
    }

    ChatViewState {
        id: viewState
        // Asked before a focus request is taken (whenever it was raised): while the sidebar's
        // list keeps the keyboard, the request is dropped.
        keyboardKeptElsewhere: () => root.sidebarHoldsKeyboard()
        viewModel: root.viewModel
        familyMembers: members
        canAcquireFocus: root.canAcquireFocus
        onConversationChanged: (oldKey, newKey) => {
            if (!viewState.carriesMotionOn(oldKey, motion))
                root.resetMotion()
            viewState.requestFocus()
        }
        onQuibActivityChanged: body.Environment.named.chatQuibActivity = viewState.quibActivity
    }

    // The sidebar keeps the keyboard while its selection moves by key and a list holds the
    // window's focus (the sidebar's chat list is one by its KeyLoop role, not by its type).
    function sidebarHoldsKeyboard() {
        const byKeyboard = root.sidebarSelectingByKeyboard
        if (typeof byKeyboard !== "function" || !byKeyboard())
            return false
        return root.KeyLoop.focusIsInList()
    }

    // The journey starts afresh and the send motion ends.
    function resetMotion() {
        journey.reset()
        motion.finish()
    }

    onIsChatVisibleChanged: if (root.isChatVisible) viewState.chatVisible()
    Component.onCompleted: {
        body.Environment.named.chatQuibJourney = journey
        body.Environment.named.chatQuibActivity = viewState.quibActivity
        body.Environment.named.chatSendMotion = motion
        // The mascot's dock, leaving for a reply being made while it holds the keyboard, asks for
        // the keyboard in the composer (its requestFocus()).
        body.Environment.named.chatComposerFocus = viewState
        viewState.receiveDrops(drop)
        viewState.appeared()
        viewState.requestFocus()
        if (root.isChatVisible)
            viewState.chatVisible()
    }
    Component.onDestruction: root.resetMotion()
    onVisibleChanged: if (!root.visible) root.resetMotion()

    MacAttachmentDropTarget {
        id: drop
        objectName: "chatDropTarget"
        anchors.fill: parent
        isEnabled: viewState.acceptsDrops
        cornerRadius: 16
        inset: 8
        isFieldTargeted: false

        MapsChooser {
            anchors.fill: parent

            Item {
                id: screen
                anchors.fill: parent

                // The header and the menu button come first in the Tab order, as they read (top
                // to bottom), and are drawn over the body.
                ChatHeaderBar {
                    id: header
                    z: 1
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    viewModel: root.viewModel
                    flags: flags
                    onClose: root.onClose // qmllint disable unqualified
                    optionsButton: Component {
                        ChatConversationOptionsButton { }
                    }
                }

                // The toolbar's menu button (this window has no toolbar: at the header's start).
                ChatMenuButton {
                    z: 1
                    anchors.left: parent.left
                    anchors.leftMargin: 8
                    anchors.verticalCenter: header.verticalCenter
                    visible: root.showsMenuButton
                    viewModel: root.viewModel
                    requiresAttention: cloudSync.requiresAttention
                    onOpenDrawer: root.onOpenDrawer // qmllint disable unqualified
                }

                // The content area, the mascot and the composer: they read the environment values.
                Item {
                    id: body
                    anchors.fill: parent
                    anchors.topMargin: header.height

                    Item {
                        id: content
                        objectName: "chatContent"
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.bottom: composer.top

                        ErrorRefreshView {
                            objectName: "chatHistoryError"
                            anchors.centerIn: parent
                            width: Math.min(parent.width - 32, 480)
                            visible: typeof viewState.historyError === "string"
                            message: viewState.historyError ?? ""
                            tryAgainTitle: qsTr("Try again")
                            onTryAgainAction: viewState.retryHistory()
                        }

                        // The conversation's list; another conversation gets a new list.
                        Repeater {
                            model: typeof viewState.historyError === "string" ? [] : [viewState.conversationKey]

                            ChatMessageList {
                                width: content.width // qmllint disable unqualified
                                height: content.height // qmllint disable unqualified
                                rowModel: viewState.rowModel // qmllint disable unqualified
                                footerRegistry: footer // qmllint disable unqualified
                                responseAnchorMessageId: viewState.list.responseAnchorMessageId ?? null // qmllint disable type unqualified
                                targetMessageId: viewState.list.targetMessageId ?? null // qmllint disable type unqualified
                                hasMoreHistory: viewState.list.hasMoreHistory === true // qmllint disable type unqualified
                                isLoadingMore: viewState.list.isLoadingMore === true // qmllint disable type unqualified
                                isSyncing: viewState.list.isSyncing === true // qmllint disable type unqualified
                                isLoadingInitialHistory: viewState.list.isLoadingInitialHistory === true // qmllint disable type unqualified
                                isResponding: viewState.isResponding // qmllint disable unqualified
                                isCompacting: viewState.list.isCompacting === true // qmllint disable type unqualified
                                isScrollLocked: root.isScrollLocked // qmllint disable unqualified
                                keyboardAvoidanceInset: 0
                                sharedReview: viewState.list.sharedReview ?? null // qmllint disable type unqualified
                                isSharedReviewPending: viewState.list.isSharedReviewPending === true // qmllint disable type unqualified
                                handlesScrollKeys: root.isChatVisible // qmllint disable unqualified
                                loadMoreAction: () => viewState.loadMore()
                                targetConsumedAction: () => viewState.consumeTargetMessage()
                            }
                        }
                    }

                    ChatQuibOverlay {
                        objectName: "chatQuibOverlay"
                        anchors.fill: content
                        visible: !viewState.isModelMissing
                        journey: journey
                        activity: viewState.quibActivity
                        responding: viewState.isResponding
                        mascotVisible: root.isChatVisible && !viewState.isModelMissing
                        rest: viewState.restingQuibState
                        replyFinished: viewState.replyFinished
                    }

                    // The composer area: rows passing beneath it fade into the background.
                    Item {
                        id: composer
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: column.implicitHeight + 16

                        Rectangle {
                            anchors.fill: parent
                            enabled: false
                            gradient: Gradient {
                                GradientStop {
                                    position: 0
                                    color: DesignKit.withOpacity(DesignColors.asset("backgroundColor", root.scheme), 0)
                                }
                                GradientStop {
                                    position: 0.5
                                    color: DesignColors.asset("backgroundColor", root.scheme)
                                }
                            }
                        }

                        ComposerColumn {
                            id: column
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.top: parent.top
                            implicitHeight: bar.implicitHeight

                            ChatComposerBar {
                                id: bar
                                width: parent.width
                                viewModel: root.viewModel
                                canTakeKeyboard: root.canAcquireFocus
                            }
                        }
                    }
                }

            }

            ChatViewSheets {
                anchors.fill: parent
                view: root
            }
            ChatRenameAlert {
                viewModel: root.viewModel
                flags: flags
            }
            ChatDeleteConfirmation {
                viewModel: root.viewModel
                flags: flags
            }
            ChatMenuRequests {
                viewModel: root.viewModel
                flags: flags
                active: root.visible
            }
            MacChatMenuSheets {
                chat: root.viewModel
                isInFront: root.visible
            }
        }

        MacDropHighlight {
            target: drop
        }
    }
}
