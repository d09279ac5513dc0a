// The ListView builds its header, footer and delegates outside this file's component binding, so
// they reach the list's ids from their context.
// qmllint disable unqualified
import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Chat
import Vorla.Chat.Keys

// The scrolling column of one conversation: a row per message (oldest first) from the row
// model, the family reply under review ("review-" + turn) and the compacting indicator after
// them, a top sentinel that asks for older history ("top-sent") and the bottom anchor
// ("chat-message-list-bottom"). While a reply is produced the own message it answers and
// everything after it form the runway, at least a viewport tall, so that the message can sit
// at the top with the reply streaming in below. The round "Scroll to bottom" button floats over
// the lower edge. Every scrolling decision is the controller's (ChatMessageListController);
// rows are ListView delegates whose frames the controller records.
// Inputs in order: rowModel, footerRegistry, responseAnchorMessageId, targetMessageId,
// hasMoreHistory, isLoadingMore, isSyncing, isLoadingInitialHistory, isResponding, isCompacting,
// isScrollLocked, keyboardAvoidanceInset, sharedReview, isSharedReviewPending, handlesScrollKeys,
// loadMoreAction, targetConsumedAction (the list's onLoadMore and onTargetConsumed). Show another conversation with a new list.
Item {
    id: root

    required property MessageRowModel rowModel
    property ChatLatestReplyFooter footerRegistry: null
    property var responseAnchorMessageId: null
    property var targetMessageId: null
    property bool hasMoreHistory: false
    property bool isLoadingMore: false
    property bool isSyncing: false
    property bool isLoadingInitialHistory: false
    property bool isResponding: false
    property bool isCompacting: false
    property bool isScrollLocked: false
    property real keyboardAvoidanceInset: 0
    // sharedReplyReviewValue's map, or null.
    property var sharedReview: null
    property bool isSharedReviewPending: false
    property bool handlesScrollKeys: true
    property var loadMoreAction: null
    property var targetConsumedAction: null

    readonly property int scheme: Environment.colorScheme
    readonly property real s: MacTextSize.scale
    readonly property real columnWidth: Math.min(root.width, 800)
    readonly property real rowWidth: root.columnWidth - 32
    readonly property bool showsDraft: root.sharedReview !== null && root.sharedReview !== undefined
                                       && root.sharedReview.canApprove === true
    readonly property bool mayShowScrollButton: controller.messageCount > 0 && !root.isScrollLocked
                                                && controller.isInitialLoadComplete
                                                && controller.isScrollToBottomButtonVisible

    // The newest end is in view.
    readonly property bool isAtNewestEnd: controller.isAtNewestEnd

    objectName: "chatMessageList"

    ChatMessageListController {
        id: controller
        rowModel: root.rowModel
        listView: list
        responseAnchorMessageId: root.responseAnchorMessageId
        targetMessageId: root.targetMessageId
        isLoadingInitialHistory: root.isLoadingInitialHistory
        isResponding: root.isResponding
        isSyncing: root.isSyncing
        hasMoreHistory: root.hasMoreHistory
        isLoadingMore: root.isLoadingMore
        isSharedReviewPending: root.isSharedReviewPending
        keyboardAvoidanceInset: root.keyboardAvoidanceInset
        reduceMotion: Environment.reduceMotion
        onTargetConsumed: if (typeof root.targetConsumedAction === "function") root.targetConsumedAction() // qmllint disable type
        onLoadMore: if (typeof root.loadMoreAction === "function") root.loadMoreAction() // qmllint disable type
    }

    ChatScrollKeyMonitor {
        isEnabled: root.handlesScrollKeys && !root.isScrollLocked
        onKey: event => event.accepted = controller.handleKey(event.key)
    }

    ListView {
        id: list
        objectName: "messageList"
        anchors.fill: parent
        clip: true
        spacing: 16
        topMargin: 16
        bottomMargin: 8 + root.keyboardAvoidanceInset
        // Mouse drags select text in the rows; the wheel, the keys and the indicator scroll.
        interactive: false
        boundsBehavior: Flickable.StopAtBounds
        cacheBuffer: 600
        // No current item: it would keep its row made wherever the list is.
        currentIndex: -1
        model: root.rowModel.rows
        ScrollIndicator.vertical: ScrollIndicator { Accessible.ignored: true }

        // The focus moved by Tab to a control of a row scrolls it into view as the person's own
        // key scroll (the list stops following its newest end, the button shows at once when the
        // end is left).
        FocusChain.scroller: offsetY => {
            if (!root.isScrollLocked)
                controller.scrollToFocusedRow(offsetY)
        }

        WheelHandler {
            enabled: !root.isScrollLocked
            target: null
            onWheel: event => controller.scrollByWheel(event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.angleDelta.y / 2)
        }

        header: Item {
            width: list.width
            height: sentinel.visible ? sentinel.height : 0

            Item {
                id: sentinel
                objectName: "top-sent"
                visible: root.hasMoreHistory && controller.isInitialLoadComplete
                x: (list.width - root.columnWidth) / 2
                width: root.columnWidth
                height: root.isLoadingMore ? spinner.height + 24 : 1

                BusyIndicator {
                    id: spinner
                    anchors.centerIn: parent
                    visible: root.isLoadingMore
                    running: root.isLoadingMore
                    width: 20
                    height: 20
                    palette.dark: DesignColors.asset("accent", root.scheme)
                    // A nameless busy object told each time older messages load: hidden, as the
                    // rows it brings are what a reader meets.
                    Accessible.ignored: true
                }
            }
        }

        delegate: Item {
            id: entry

            required property int index
            required property var message
            required property var memberColorIndex
            required property bool showsRestingQuib
            required property bool showsDisclaimer
            required property var contextRing
            required property bool showsInferenceStats
            required property var inferenceStatsLabel
            required property bool marksLatestReplyFooter
            required property bool hasRetryReply
            required property bool hasRateUp
            required property bool hasRateDown
            required property bool hasReport
            required property bool hasReportFailure
            required property var replyBlocks
            required property var attachmentValues

            readonly property string rowId: String(entry.message.id)
            readonly property bool inRunway: controller.runwayStartIndex >= 0 && entry.index >= controller.runwayStartIndex
            // The row's identity: its message id, with the runway suffix inside the runway.
            readonly property string rowIdentity: entry.inRunway ? entry.rowId + "-response-runway-row" : entry.rowId
            // Above its neighbours while the send animation flies the message in.
            readonly property var sendMotion: Environment.named.chatSendMotion ?? null // qmllint disable type
            readonly property bool flies: entry.message.isCurrentUser === true && entry.sendMotion !== null
                                          && entry.sendMotion.launchOriginOf(entry.rowId, String(entry.message.text ?? "")) !== undefined

            objectName: "messageRow_" + entry.rowId
            z: entry.flies ? 1 : 0
            width: list.width
            height: row.implicitHeight

            MessageRow {
                id: row
                x: (list.width - root.columnWidth) / 2 + 16
                width: root.rowWidth
                message: entry.message
                memberColorIndex: entry.memberColorIndex
                showsRestingQuib: entry.showsRestingQuib
                showsDisclaimer: entry.showsDisclaimer
                // The ring's figures with the model's compact action.
                contextRing: entry.contextRing ? Object.assign({ onCompact: () => root.rowModel.compact() }, entry.contextRing) : null
                showsInferenceStats: entry.showsInferenceStats
                inferenceStatsLabel: entry.inferenceStatsLabel
                marksLatestReplyFooter: entry.marksLatestReplyFooter
                replyBlocks: entry.replyBlocks
                attachmentValues: entry.attachmentValues
                footerRegistry: root.footerRegistry
                rowOrder: entry.index
            }

            Component.onCompleted: {
                controller.trackRow(entry.rowId, entry)
                row.onRetryReply = entry.hasRetryReply ? (() => root.rowModel.retryReply(entry.rowId)) : null
                row.onRateUp = entry.hasRateUp ? (() => root.rowModel.rateUp(entry.rowId)) : null
                row.onRateDown = entry.hasRateDown ? (() => root.rowModel.rateDown(entry.rowId)) : null
                row.onReport = entry.hasReport ? (() => root.rowModel.report(entry.rowId)) : null
                row.onReportFailure = entry.hasReportFailure ? (() => root.rowModel.reportFailure(entry.rowId)) : null
                row.onLoadAttachmentImage = (id, thumbnail, done) => root.rowModel.loadAttachmentImage(entry.rowId, id, thumbnail, done)
                row.onLoadAttachmentDocument = (id, done) => root.rowModel.loadAttachmentDocument(entry.rowId, id, done)
            }
            Component.onDestruction: controller.untrackRow(entry.rowId, entry)
            onHasRetryReplyChanged: row.onRetryReply = entry.hasRetryReply ? (() => root.rowModel.retryReply(entry.rowId)) : null
            onHasRateUpChanged: row.onRateUp = entry.hasRateUp ? (() => root.rowModel.rateUp(entry.rowId)) : null
            onHasRateDownChanged: row.onRateDown = entry.hasRateDown ? (() => root.rowModel.rateDown(entry.rowId)) : null
            onHasReportChanged: row.onReport = entry.hasReport ? (() => root.rowModel.report(entry.rowId)) : null
            onHasReportFailureChanged: row.onReportFailure = entry.hasReportFailure ? (() => root.rowModel.reportFailure(entry.rowId)) : null
        }

        // After the rows: the draft under review, the compacting indicator, the room the runway
        // keeps below its rows, and the bottom anchor.
        footer: Item {
            id: tail

            width: list.width
            // The bottom anchor sits one row spacing below the rest, as every row does.
            height: tailColumn.height + room.height + 16 + 1

            Column {
                id: tailColumn
                x: (list.width - root.columnWidth) / 2 + 16
                width: root.rowWidth
                topPadding: list.count > 0 && (draft.visible || divider.visible) ? 16 : 0
                spacing: 16
                onHeightChanged: controller.tailHeight = height
                Component.onCompleted: controller.tailHeight = height

                SharedReplyDraftView {
                    id: draft
                    width: parent.width
                    visible: root.showsDraft
                    review: root.showsDraft ? root.sharedReview : null
                }

                CompactingDivider {
                    id: divider
                    objectName: "compacting-indicator"
                    width: parent.width
                    visible: root.isCompacting
                }
            }

            // The room the runway keeps below its rows.
            Item {
                id: room
                objectName: "runwayRoom"
                y: tailColumn.height
                width: parent.width
                height: controller.runwayRoom
            }

            Item {
                objectName: "chat-message-list-bottom"
                y: room.y + room.height + 16
                width: parent.width
                height: 1
            }
        }

        Component.onCompleted: controller.appear()
    }

    // The scroll-to-bottom button, hidden while the latest reply's footer lies under it.
    Item {
        id: overlay
        anchors.fill: parent

        readonly property bool footerUnderButton: {
            void list.contentY
            void list.height
            const anchors = root.footerRegistry ? root.footerRegistry.anchors : []
            for (let i = 0; i < anchors.length; ++i) {
                const item = anchors[i]
                if (!item || !item.visible)
                    continue
                const r = item.mapToItem(overlay, 0, 0, item.width, item.height)
                if (r.y < overlay.height - 12 && r.y + r.height > overlay.height - 12 - 44)
                    return true
            }
            return false
        }
        readonly property bool showsButton: root.mayShowScrollButton && !overlay.footerUnderButton

        AbstractButton {
            id: scrollButton
            objectName: "scrollToBottomButton"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            // How much of the button's look shows: it fades and scales in and out over the
            // settling time of a 0.22 s spring (damping 0.78), easing out. The button itself is
            // there (usable, in the Tab loop) as soon as it is shown, not a frame of its fade later.
            property real shownPart: overlay.showsButton ? 1 : 0
            Behavior on shownPart {
                NumberAnimation { duration: Springs.duration(0.22, 0.78); easing.type: Easing.OutCubic }
            }

            width: 44
            height: 44
            visible: overlay.showsButton || shownPart > 0
            enabled: overlay.showsButton
            // A click leaves the keyboard where it was (the button goes as the view reaches its
            // end, and the keyboard would go with it, to nothing a reader can name); Tab reaches it.
            focusPolicy: Qt.TabFocus
            text: DesignKit.localized("Scroll to bottom")
            Accessible.name: DesignKit.localized("Scroll to bottom")
            padding: 0
            containmentMask: CircleHitShape { target: scrollButton }
            background: MacControlGlass {
                opacity: scrollButton.shownPart
                scale: 0.14 + 0.86 * scrollButton.shownPart
                pressed: scrollButton.pressed
                hovered: scrollButton.hovered
            }
            // The button brings no content of its own to defer to.
            contentItem: Item { // qmllint disable deferred-property-id
                opacity: scrollButton.shownPart
                scale: 0.14 + 0.86 * scrollButton.shownPart
                TemplateImage {
                    anchors.centerIn: parent
                    width: 20 * root.s
                    height: 20 * root.s
                    name: "ic_chevron_down"
                    color: DesignColors.asset("secondaryTextColor", root.scheme)
                }
            }
            onClicked: {
                // Pressed from the keyboard: the keyboard goes on to the composer, as the button
                // goes once the view is at its end.
                scrollButton.FocusChain.passOn()
                controller.jumpToLatest()
            }
        }
    }
}
