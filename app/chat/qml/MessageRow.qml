import QtQuick
import QtQuick.Controls
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Mascot
import Vorla.Markdown
import Vorla.Reply
import Vorla.Chat

// One message of the conversation, in the first look that holds: a divider; "Reply not
// shared"; the assistant's reply (no member id, not the user's); the user's own message; a
// member's message (a member id, whatever isCurrentUser says). The reply shows its content
// (the content blocks with the mascot's activity, also for the exact "Preparing..."
// placeholder, else streamed Markdown), the failure card when it stopped or failed and the
// row offers retry or report, and the action bar once settled with text; its menu ("Copy
// Message", "Share…", "Helpful", "Not Helpful", "Report…") and the environment's
// "replyMenuActions" exist only then. The failure row and the action bar are reported to
// `footerRegistry` while `marksLatestReplyFooter`. The row keeps no state.
// Inputs in order: message (a ChatMessage map), memberColorIndex, showsRestingQuib,
// showsDisclaimer, contextRing, showsInferenceStats, inferenceStatsLabel,
// marksLatestReplyFooter, onRetryReply, onLoadAttachmentImage(id, thumbnail, done),
// onLoadAttachmentDocument(id, done), onRateUp, onRateDown, onReport, onReportFailure (the
// actions set from script); then replyBlocks (the blocks as QuibReplyRules maps,
// by default the message's), attachmentValues (attachment maps, by default the message's),
// footerRegistry (a ChatLatestReplyFooter) and rowOrder.
Item {
    id: root

    property var message: ({})
    property var memberColorIndex: null
    property bool showsRestingQuib: false
    property bool showsDisclaimer: false
    property var contextRing: null
    property bool showsInferenceStats: false
    property var inferenceStatsLabel: null
    property bool marksLatestReplyFooter: false
    property var onRetryReply: null
    property var onLoadAttachmentImage: null
    property var onLoadAttachmentDocument: null
    property var onRateUp: null
    property var onRateDown: null
    property var onReport: null
    property var onReportFailure: null
    property var replyBlocks: undefined
    property var attachmentValues: undefined
    property ChatLatestReplyFooter footerRegistry: null
    property int rowOrder: 0
    // The reply's failure row and action bar while loaded (made inside the reply's own
    // component, whose names the row cannot see), for the footer.
    property Item failureRowItem: null
    property Item actionBarItem: null

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property var msg: root.message ?? ({})
    readonly property string text: root.msg.text ?? ""
    readonly property bool hasMemberId: root.msg.familyMemberId !== null && root.msg.familyMemberId !== undefined
    readonly property string look: root.msg.isDivider === true ? "divider"
                                 : root.msg.replyWithheld === true ? "withheld"
                                 : !root.hasMemberId && root.msg.isCurrentUser !== true ? "reply"
                                 : !root.hasMemberId ? "own" : "member"
    readonly property var attachments: root.attachmentValues !== undefined ? (root.attachmentValues ?? [])
                                                                            : (root.msg.attachments ?? [])
    readonly property var blocks: root.replyBlocks !== undefined ? (root.replyBlocks ?? []) : (root.msg.contentBlocks ?? [])
    readonly property bool isLive: root.msg.isTypingPreview === true || root.msg.isStreaming === true
    readonly property bool isPlaceholder: root.msg.isTypingPreview === true && root.msg.isStreaming === true
                                          && (root.msg.contentBlocks ?? []).length === 0 && root.text === "Preparing..."
    readonly property bool usesBlocks: (root.msg.contentBlocks ?? []).length > 0 || root.isPlaceholder
    readonly property bool isSettled: !root.isLive && root.text !== ""
    readonly property string ratingValue: root.msg.humanRating ? String(root.msg.humanRating.value).toUpperCase() : ""
    readonly property bool hasResponseReport: root.msg.responseReport !== null && root.msg.responseReport !== undefined
    readonly property bool hasRetry: typeof root.onRetryReply === "function"
    readonly property bool hasReportFailure: typeof root.onReportFailure === "function"
    readonly property bool menuReport: typeof root.onReport === "function" && root.ratingValue === "DOWN"
                                       && !root.hasResponseReport
    readonly property var recovery: root.look === "reply" ? ChatRowRules.recovery(root.msg) : null
    readonly property bool showsFailureRow: root.recovery !== null && root.recovery !== undefined
                                            && (root.hasRetry || root.hasReportFailure)
    readonly property var menuItems: ChatRowRules.replyMenuItems(root.isSettled, typeof root.onRateUp === "function",
                                                                 typeof root.onRateDown === "function", root.menuReport)

    function copyReply() {
        ChatRowRules.copyMessageText(ChatRowRules.shortenedLinkLabels(root.text))
    }
    function shareReply() {
        MacShare.shareAtPointer(ChatRowRules.shortenedLinkLabels(root.text), DesignKit.localized("Share"))
    }
    function runMenuItem(id) {
        if (id === "vorla.reply.copy") {
            root.copyReply()
        } else if (id === "vorla.reply.share") {
            root.shareReply()
        } else {
            const action = id === "vorla.reply.helpful" ? root.onRateUp
                         : id === "vorla.reply.notHelpful" ? root.onRateDown
                         : id === "vorla.reply.report" && root.menuReport ? root.onReport : null
            if (typeof action === "function")
                action()
        }
    }
    function reportFooter() {
        if (!root.footerRegistry)
            return
        const footer = []
        if (root.marksLatestReplyFooter && root.look === "reply") {
            if (root.showsFailureRow && root.failureRowItem)
                footer.push(root.failureRowItem) // qmllint disable type
            if (root.isSettled && root.actionBarItem)
                footer.push(root.actionBarItem) // qmllint disable type
        }
        root.footerRegistry.report(root, root.rowOrder, footer)
    }

    objectName: "messageRow"
    implicitWidth: 600
    implicitHeight: stack.implicitHeight
    height: stack.implicitHeight

    onMarksLatestReplyFooterChanged: root.reportFooter()
    onShowsFailureRowChanged: Qt.callLater(root.reportFooter) // qmllint disable type
    onIsSettledChanged: Qt.callLater(root.reportFooter) // qmllint disable type
    onFooterRegistryChanged: root.reportFooter()
    Component.onCompleted: {
        root.syncReplyActions()
        root.reportFooter()
    }
    Component.onDestruction: {
        if (root.footerRegistry)
            root.footerRegistry.report(root, root.rowOrder, [])
    }

    ReplyMenuActions {
        id: replyActions
        copy: () => root.copyReply()
        share: () => root.shareReply()
    }

    // The optional actions are present only while the row has them (set from script: a
    // binding cannot hand a function to these properties).
    function syncReplyActions() {
        const rateUp = root.onRateUp
        const rateDown = root.onRateDown
        const report = root.onReport
        replyActions.rateUp = typeof rateUp === "function" ? (() => rateUp()) : undefined
        replyActions.rateDown = typeof rateDown === "function" ? (() => rateDown()) : undefined
        replyActions.report = root.menuReport && typeof report === "function" ? (() => report()) : undefined
    }
    onOnRateUpChanged: root.syncReplyActions()
    onOnRateDownChanged: root.syncReplyActions()
    onMenuReportChanged: root.syncReplyActions()

    Column {
        id: stack
        objectName: "messageRowContent"
        width: root.width
        spacing: 8

        // The divider.
        ContextDivider {
            objectName: "rowDivider"
            visible: root.look === "divider"
            width: stack.width
            label: root.text
        }

        // A reply this viewer may not see.
        Text {
            textFormat: Text.PlainText
            objectName: "withheldText"
            visible: root.look === "withheld"
            text: ChatRowRules.text("Reply not shared")
            font: DesignKit.font("Figtree-Regular", 12 * root.s)
            color: DesignColors.asset("secondaryTextColor", root.scheme)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        // The user's own message.
        Loader {
            objectName: "ownMessage"
            active: root.look === "own"
            visible: active
            width: stack.width
            sourceComponent: Column {
                width: stack.width // qmllint disable unqualified
                spacing: 8

                Column {
                    objectName: "ownColumn"
                    anchors.right: parent.right
                    spacing: 8

                    MessageAttachmentsRow {
                        anchors.right: parent.right
                        visible: root.attachments.length > 0 // qmllint disable unqualified
                        attachments: root.attachments // qmllint disable unqualified
                        loadImage: root.onLoadAttachmentImage // qmllint disable unqualified
                        loadDocument: root.onLoadAttachmentDocument // qmllint disable unqualified
                    }

                    ChatSendTransition {
                        objectName: "ownBubble"
                        anchors.right: parent.right
                        visible: root.text !== "" // qmllint disable unqualified
                        messageID: root.msg.id ?? "" // qmllint disable unqualified
                        text: root.text // qmllint disable unqualified

                        MessageBubble {
                            text: root.text // qmllint disable unqualified
                            mentions: root.msg.mentions ?? [] // qmllint disable unqualified
                            maximumWidth: stack.width - 40 // qmllint disable unqualified
                        }
                    }

                    Text {
                        textFormat: Text.PlainText
                        objectName: "notSentText"
                        anchors.right: parent.right
                        visible: root.msg.deliveryFailed === true // qmllint disable unqualified
                        text: ChatRowRules.text("Not sent")
                        font: DesignKit.font("Figtree-Regular", 12 * root.s) // qmllint disable unqualified
                        color: DesignColors.asset("secondaryTextColor", root.scheme) // qmllint disable unqualified
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }

                QuibTrail {
                    width: stack.width // qmllint disable unqualified
                    messageID: root.msg.id ?? "" // qmllint disable unqualified
                }
            }
        }

        // Another member's message.
        Loader {
            objectName: "memberMessage"
            active: root.look === "member"
            visible: active
            width: stack.width
            sourceComponent: Row {
                spacing: 8

                MemberAvatar {
                    size: 28
                    width: 28
                    height: 28
                    colorIndex: root.memberColorIndex // qmllint disable unqualified
                    name: root.msg.senderInitials === "?" ? null : (root.msg.senderName ?? "") // qmllint disable unqualified
                }

                Column {
                    spacing: 4

                    Text {
                        objectName: "senderName"
                        text: root.msg.senderName ?? "" // qmllint disable unqualified
                        textFormat: Text.PlainText
                        font: DesignKit.font("Figtree-SemiBold", 12 * root.s) // qmllint disable unqualified
                        color: DesignColors.asset("secondaryTextColor", root.scheme) // qmllint disable unqualified
                        Accessible.ignored: true
                    }

                    MessageAttachmentsRow {
                        visible: root.attachments.length > 0 // qmllint disable unqualified
                        attachments: root.attachments // qmllint disable unqualified
                        loadImage: root.onLoadAttachmentImage // qmllint disable unqualified
                        loadDocument: root.onLoadAttachmentDocument // qmllint disable unqualified
                    }

                    Item {
                        objectName: "memberBubble"
                        visible: root.text !== "" // qmllint disable unqualified
                        implicitWidth: memberBubble.implicitWidth
                        implicitHeight: memberBubble.implicitHeight
                        width: implicitWidth
                        height: implicitHeight

                        ControlGlassSurface {
                            anchors.fill: parent
                            radius: 16
                            enabled: false
                        }

                        MessageBubble {
                            id: memberBubble
                            text: root.text // qmllint disable unqualified
                            mentions: root.msg.mentions ?? [] // qmllint disable unqualified
                            maximumWidth: stack.width - 28 - 8 - 40 // qmllint disable unqualified
                            spokenName: (root.msg.senderName ?? "") + ": " + root.text // qmllint disable unqualified
                        }
                    }
                }
            }
        }

        // The assistant's reply.
        Loader {
            id: replyLoader
            objectName: "replyMessage"
            active: root.look === "reply"
            visible: active
            width: stack.width
            // The reply's column, with the reply's menu over all of it (see replyMenuArea).
            sourceComponent: Item {
                id: replyArea
                width: stack.width // qmllint disable unqualified
                implicitHeight: replyColumn.height

                Column {
                    id: replyColumn
                    objectName: "replyColumn"
                    width: replyArea.width
                    spacing: 8
                    function publishActions() {
                        replyColumn.Environment.named.replyMenuActions = root.isSettled ? replyActions : null // qmllint disable unqualified
                    }
                    // The row's settled state, followed here to publish or withdraw the actions.
                    readonly property bool settled: root.isSettled // qmllint disable unqualified
                    onSettledChanged: replyColumn.publishActions()
                    Component.onCompleted: replyColumn.publishActions()

                    Loader {
                        id: replyContent
                        objectName: "replyContent"
                        width: replyColumn.width
                        sourceComponent: root.usesBlocks ? blocksView : markdownView // qmllint disable unqualified
                    }

                    Loader {
                        id: failureRowLoader
                        objectName: "failureRowSlot"
                        active: root.showsFailureRow // qmllint disable unqualified
                        visible: active
                        width: replyColumn.width
                        sourceComponent: failureRow // qmllint disable unqualified
                        onItemChanged: {
                            root.failureRowItem = failureRowLoader.item // qmllint disable unqualified
                            Qt.callLater(root.reportFooter) // qmllint disable unqualified
                        }
                    }

                    Loader {
                        id: actionBarLoader
                        objectName: "actionBarSlot"
                        active: root.isSettled // qmllint disable unqualified
                        visible: active
                        width: replyColumn.width
                        sourceComponent: actionBar // qmllint disable unqualified
                        onItemChanged: {
                            root.actionBarItem = actionBarLoader.item // qmllint disable unqualified
                            Qt.callLater(root.reportFooter) // qmllint disable unqualified
                        }
                    }

                    Menu {
                        id: replyMenu
                        objectName: "replyMenu"
                        // What a reader hears the menu by as it opens: the reply it acts on.
                        title: ChatRowRules.replyControlsDescription(root.text) // qmllint disable unqualified

                        // qmllint disable import type unqualified
                        // Instantiator (QtQml.Models) has no type information for qmllint 6.4 here.
                        Instantiator {
                            model: root.menuItems
                            delegate: MenuItem {
                                required property var modelData
                                objectName: "replyMenuItem"
                                text: modelData.separator ? "" : modelData.title
                                // A separator is no object of a reader's (a menu item's role is
                                // the item's class's own): it was a nameless menu item.
                                Accessible.ignored: modelData.separator
                                enabled: !modelData.separator
                                height: modelData.separator ? 9 : implicitHeight
                                icon.source: modelData.separator ? ""
                                             : Lumar.templateIcon(AppTheme.theme.iconSource(modelData.icon), DesignColors.asset("primaryTextColor", root.scheme))
                                onTriggered: root.runMenuItem(modelData.id)
                            }
                            onObjectAdded: (index, object) => replyMenu.insertItem(index, object)
                            onObjectRemoved: (index, object) => replyMenu.removeItem(object)
                        }
                        // qmllint enable
                    }
                }

                // A secondary click anywhere on the reply (its text in whatever form, a link or a
                // selection in it, its chips, its failure card, its action bar) opens the reply's
                // menu and only it: lying over the column, this takes the press first and alone,
                // so no menu of what lies beneath (the chat text's own, with the same items)
                // opens under it. Other presses pass through.
                Item {
                    objectName: "replyMenuArea"
                    anchors.fill: parent
                    z: 1

                    TapHandler {
                        objectName: "replyMenuTap"
                        acceptedButtons: Qt.RightButton
                        gesturePolicy: TapHandler.WithinBounds
                        enabled: root.menuItems.length > 0 // qmllint disable unqualified
                        onTapped: eventPoint => replyMenu.popup(eventPoint.position.x, eventPoint.position.y)
                    }
                }
            }
        }
    }

    Component {
        id: blocksView
        QuibContentBlocks {
            blocks: root.blocks // qmllint disable unqualified
            messageID: root.msg.id ?? "" // qmllint disable unqualified
            // Its chips ("Thought for a moment") are described by the reply, as its action bar is.
            replyDescription: ChatRowRules.replyControlsDescription(root.text) // qmllint disable unqualified
        }
    }

    Component {
        id: markdownView
        MarkdownText {
            objectName: "replyMarkdown"
            text: root.text // qmllint disable unqualified
            isTypingPreview: root.isLive // qmllint disable unqualified
            style: MarkdownTextState.Chat
            linksAddresses: false
        }
    }

    Component {
        id: failureRow
        FailureRow {
            recovery: root.recovery // qmllint disable unqualified
            showsDock: root.showsRestingQuib && root.text === "" // qmllint disable unqualified
            showsRetry: root.recovery.offersRetry && root.hasRetry // qmllint disable unqualified
            showsReport: root.recovery.isFailure && root.hasReportFailure // qmllint disable unqualified
            isReported: root.hasResponseReport // qmllint disable unqualified
            onRetry: {
                const action = root.onRetryReply // qmllint disable unqualified
                if (typeof action === "function")
                    action()
            }
            onReportProblem: {
                const action = root.onReportFailure // qmllint disable unqualified
                if (typeof action === "function")
                    action()
            }
        }
    }

    Component {
        id: actionBar
        MessageActionBar {
            id: bar
            text: root.text // qmllint disable unqualified
            showsDisclaimer: root.showsDisclaimer // qmllint disable unqualified
            showsQuib: root.showsRestingQuib // qmllint disable unqualified
            contextRing: root.contextRing // qmllint disable unqualified
            showsInferenceStats: root.showsInferenceStats // qmllint disable unqualified
            inferenceStatsLabel: root.inferenceStatsLabel // qmllint disable unqualified
            rating: root.ratingValue === "" ? null : root.ratingValue // qmllint disable unqualified
            isReported: root.hasResponseReport // qmllint disable unqualified

            // Properties named "on…" cannot be bound: the actions are handed on from script.
            function takeActions() {
                bar.onRateUp = root.onRateUp // qmllint disable unqualified
                bar.onRateDown = root.onRateDown
                bar.onReport = root.onReport
            }
            // The row's actions, followed here to hand them on when they change.
            readonly property var rowActions: [root.onRateUp, root.onRateDown, root.onReport] // qmllint disable unqualified
            onRowActionsChanged: bar.takeActions()
            Component.onCompleted: bar.takeActions()
        }
    }
}
