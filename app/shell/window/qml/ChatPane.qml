pragma ComponentBehavior: Bound
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Mascot
import Vorla.Composer
import Vorla.Chat
import Vorla.Settings
import Vorla.Shell.Window

// The chat pane: the shown conversation's rows (reply blocks and the mascot included) and the
// input bar with the secure-chain chip, or the host card while the family's host is not ready
// (the host prompt has a phase). Everything it shows comes from its two view models; each
// action is one call on them. The mascot's journey and activity are set in the environment
// for the rows, as the chat's rows read them.
Item {
    id: pane
    required property ChatPaneViewModel viewModel
    required property FamilyHostPromptViewModel hostPrompt

    readonly property bool showsHostCard: pane.hostPrompt.phase !== null && pane.hostPrompt.phase !== undefined
    readonly property int scheme: Environment.colorScheme

    objectName: "chatPane"
    implicitWidth: 640
    implicitHeight: 720

    ChatQuibJourney {
        id: journey
    }

    ChatLatestReplyFooter {
        id: footer
    }

    readonly property var quibActivity: pane.viewModel.quibActivity

    // On appearing, the host's state is refreshed (unforced) for the card.
    Component.onCompleted: {
        pane.hostPrompt.refreshInBackground(false)
        Environment.named.chatQuibJourney = journey
        Environment.named.chatQuibActivity = pane.quibActivity
    }
    onQuibActivityChanged: Environment.named.chatQuibActivity = pane.quibActivity

    ListView {
        id: list
        objectName: "messageList"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: bottom.top
        anchors.bottomMargin: 8
        clip: true
        spacing: 14
        topMargin: 16
        bottomMargin: 16
        model: pane.viewModel.rows
        // The newest row stays in sight while the reply grows.
        onCountChanged: list.positionViewAtEnd()
        onContentHeightChanged: if (list.atYEnd || pane.viewModel.isResponding) list.positionViewAtEnd()

        delegate: Item {
            id: entry

            required property int index
            required property var message
            required property var memberColorIndex
            required property bool showsRestingQuib
            required property bool showsDisclaimer
            required property bool marksLatestReplyFooter
            required property bool hasRetryReply
            required property bool hasRateUp
            required property bool hasRateDown
            required property bool hasReport
            required property bool hasReportFailure
            required property var replyBlocks
            required property var attachmentValues

            readonly property string rowId: String(entry.message.id)

            objectName: "messageRow_" + entry.rowId
            width: list.width
            height: row.implicitHeight

            MessageRow {
                id: row
                x: 20
                width: entry.width - 40
                message: entry.message
                memberColorIndex: entry.memberColorIndex
                showsRestingQuib: entry.showsRestingQuib
                showsDisclaimer: entry.showsDisclaimer
                marksLatestReplyFooter: entry.marksLatestReplyFooter
                replyBlocks: entry.replyBlocks
                attachmentValues: entry.attachmentValues
                footerRegistry: footer
                rowOrder: entry.index
            }

            // The row's actions are functions set from script (their names read as handlers).
            Component.onCompleted: {
                row.onRetryReply = entry.hasRetryReply ? (() => pane.viewModel.rowModel.retryReply(entry.rowId)) : null
                row.onRateUp = entry.hasRateUp ? (() => pane.viewModel.rowModel.rateUp(entry.rowId)) : null
                row.onRateDown = entry.hasRateDown ? (() => pane.viewModel.rowModel.rateDown(entry.rowId)) : null
                row.onReport = entry.hasReport ? (() => pane.viewModel.rowModel.report(entry.rowId)) : null
                row.onReportFailure = entry.hasReportFailure ? (() => pane.viewModel.rowModel.reportFailure(entry.rowId)) : null
                row.onLoadAttachmentImage = (id, thumbnail, done) => pane.viewModel.rowModel.loadAttachmentImage(entry.rowId, id, thumbnail, done)
                row.onLoadAttachmentDocument = (id, done) => pane.viewModel.rowModel.loadAttachmentDocument(entry.rowId, id, done)
            }
            onHasRetryReplyChanged: row.onRetryReply = entry.hasRetryReply ? (() => pane.viewModel.rowModel.retryReply(entry.rowId)) : null
            onHasRateUpChanged: row.onRateUp = entry.hasRateUp ? (() => pane.viewModel.rowModel.rateUp(entry.rowId)) : null
            onHasRateDownChanged: row.onRateDown = entry.hasRateDown ? (() => pane.viewModel.rowModel.rateDown(entry.rowId)) : null
            onHasReportChanged: row.onReport = entry.hasReport ? (() => pane.viewModel.rowModel.report(entry.rowId)) : null
            onHasReportFailureChanged: row.onReportFailure = entry.hasReportFailure ? (() => pane.viewModel.rowModel.reportFailure(entry.rowId)) : null
        }
    }

    ChatQuibOverlay {
        anchors.fill: list
        journey: journey
        activity: pane.viewModel.quibActivity
        responding: pane.viewModel.isResponding
    }

    Column {
        id: bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.bottomMargin: 16
        spacing: 8

        Text {
            objectName: "sendFailure"
            width: parent.width
            visible: typeof pane.viewModel.sendFailure === "string" && !pane.showsHostCard
            text: pane.viewModel.sendFailure ?? ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: DesignKit.font("Figtree-Regular", 13)
            color: DesignColors.asset("errorColor", pane.scheme)
        }

        HostCard {
            width: parent.width
            visible: pane.showsHostCard
            hostPrompt: pane.hostPrompt
        }

        ChatInputBar {
            id: bar
            width: parent.width
            visible: !pane.showsHostCard
            text: pane.viewModel.inputText
            inputCursor: pane.viewModel.inputCursor
            isResponding: pane.viewModel.isResponding
            placeholder: pane.viewModel.placeholder
            isSendDisabled: pane.viewModel.isSendDisabled
            attachments: pane.viewModel.attachments
            addAttachmentAction: attachment => pane.viewModel.addAttachment(attachment)
            removeAttachmentAction: id => pane.viewModel.removeAttachment(id)
            isFamily: pane.viewModel.isFamily
            modelOptions: pane.viewModel.modelOptions
            secureChain: pane.viewModel.secureChain
            sendAction: () => pane.viewModel.send()
            stopAction: pane.viewModel.canStop ? (() => pane.viewModel.stop()) : null
            cursorChangeAction: position => pane.viewModel.setInputCursor(position)
            checkSecureChainAction: force => pane.viewModel.checkSecureChain(force)
            secureChainReportURL: () => pane.viewModel.secureChainReportUrl()
            onTextEdited: text => pane.viewModel.setInputText(text)
        }
    }
}
