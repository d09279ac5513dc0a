pragma ComponentBehavior: Bound
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Mascot
import Vorla.Composer
import Vorla.Chat
import Vorla.Settings
import Vorla.Shell.Window

// The chat pane: the shown conversation's message list (reply blocks and the mascot included),
// the review card of a family reply waiting for a decision and the input bar with the
// secure-chain chip, or the host card while the family's host is not ready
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

    // The conversation's message list; another conversation gets a new list.
    readonly property string listKey: pane.viewModel.list.key ?? "" // qmllint disable type

    Item {
        id: list
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: bottom.top
        anchors.bottomMargin: 8

        Repeater {
            model: [pane.listKey]

            ChatMessageList {
                width: list.width
                height: list.height
                rowModel: pane.viewModel.rowModel
                footerRegistry: footer
                responseAnchorMessageId: pane.viewModel.list.responseAnchorMessageId ?? null // qmllint disable type
                targetMessageId: pane.viewModel.list.targetMessageId ?? null // qmllint disable type
                hasMoreHistory: pane.viewModel.list.hasMoreHistory === true // qmllint disable type
                isLoadingMore: pane.viewModel.list.isLoadingMore === true // qmllint disable type
                isSyncing: pane.viewModel.list.isSyncing === true // qmllint disable type
                isLoadingInitialHistory: pane.viewModel.list.isLoadingInitialHistory === true // qmllint disable type
                isResponding: pane.viewModel.isResponding
                isCompacting: pane.viewModel.list.isCompacting === true // qmllint disable type
                sharedReview: pane.viewModel.list.sharedReview ?? null // qmllint disable type
                isSharedReviewPending: pane.viewModel.list.isSharedReviewPending === true // qmllint disable type
                loadMoreAction: () => pane.viewModel.loadMore()
                targetConsumedAction: () => pane.viewModel.consumeTargetMessage()
            }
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

        SharedReplyReviewCard {
            x: 12
            width: parent.width - 24
            visible: pane.viewModel.review.shows === true && !pane.showsHostCard // qmllint disable type
            review: pane.viewModel.review.review ?? null // qmllint disable type
            isSubmitting: pane.viewModel.review.isSubmitting === true // qmllint disable type
            error: pane.viewModel.review.error ?? null // qmllint disable type
            reviewAction: action => pane.viewModel.reviewSharedReply(action)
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
            textReplacement: pane.viewModel.inputReplacement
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
