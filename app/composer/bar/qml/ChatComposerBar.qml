import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Composer
import Vorla.Chat
import Vorla.Chat.Frames
import Vorla.Settings
import Vorla.Composer.Bar

// The bottom strip of a conversation surface, for now: the send failure's line, then exactly one
// of the family shared-reply review card (a reply waiting for its author's decision), the host
// card (while the family's host needs something first: hostPrompt has a phase) or the input bar.
// Everything comes from the chat screen's view model through ChatComposerBarModel; each action is
// one call. Sending runs the surface's send motion ("chatSendMotion" of the environment) around
// the view model's send. While the input bar is on screen it counts in macShownInputBars.
// The input bar's text input follows the view model's isInputFocused both ways. The bar reports
// its frame to the chat's frame space as the input bar's.
Item {
    id: root

    required property ChatViewModel viewModel
    // Used when no other placeholder rule applies.
    property string idlePlaceholder: ""
    // The family host's composer phase; null: no host card. The bar's own, made when it first
    // shows (none without the process's container); a surface may hand in another.
    property FamilyHostPromptViewModel hostPrompt: model.ownHostPrompt

    readonly property ChatComposerBarModel model: model
    readonly property bool showsHostCard: root.hostPrompt !== null && root.hostPrompt.phase !== null
                                          && root.hostPrompt.phase !== undefined
    readonly property bool showsReview: model.review.shows === true && !root.showsHostCard // qmllint disable type
    readonly property var sendMotion: Environment.named.chatSendMotion ?? null // qmllint disable type
    readonly property int scheme: Environment.colorScheme

    objectName: "chatComposerBar"
    ChatFrameReport.key: ChatFrameReport.InputBar
    implicitWidth: 640
    implicitHeight: column.implicitHeight

    ChatComposerBarModel {
        id: model
        viewModel: root.viewModel
        idlePlaceholder: root.idlePlaceholder
        inputBarShown: bar.visible
    }

    // On appearing, the host's state is refreshed (unforced) for the card.
    Component.onCompleted: if (root.hostPrompt !== null) root.hostPrompt.refreshInBackground(false)

    // The send sequence: the motion starts with the draft and the ids shown, the view model sends
    // and answers the new message's id (or null), which the motion follows.
    function send() {
        const motion = root.sendMotion
        if (motion !== null) {
            // The flight starts where the input is now.
            bar.state.storeInputFrame(bar.input, motion)
            motion.begin(model.inputText, model.messageIds())
        }
        const id = model.send()
        if (motion !== null)
            motion.setInitialMessageID(id)
    }

    Column {
        id: column
        width: root.width
        spacing: 8

        Text {
            objectName: "sendFailure"
            width: parent.width
            visible: typeof model.sendFailure === "string" && !root.showsHostCard
            text: model.sendFailure ?? ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: DesignKit.font("Figtree-Regular", 13)
            color: DesignColors.asset("errorColor", root.scheme)
        }

        SharedReplyReviewCard {
            x: 12
            width: parent.width - 24
            visible: root.showsReview
            review: model.review.review ?? null // qmllint disable type
            isSubmitting: model.review.isSubmitting === true // qmllint disable type
            error: model.review.error ?? null // qmllint disable type
            reviewAction: action => model.reviewSharedReply(action)
        }

        Loader {
            width: parent.width
            active: root.showsHostCard
            visible: active
            sourceComponent: HostCard {
                hostPrompt: root.hostPrompt // qmllint disable unqualified
            }
        }

        ChatInputBar {
            id: bar
            width: parent.width
            visible: !root.showsHostCard && !root.showsReview
            text: model.inputText
            textReplacement: model.inputReplacement
            inputCursor: model.inputCursor
            isResponding: model.isResponding
            placeholder: model.placeholder
            isSendDisabled: model.isSendDisabled
            focused: root.viewModel.isInputFocused
            attachments: model.attachments
            addAttachmentAction: attachment => model.addAttachment(attachment)
            removeAttachmentAction: id => model.removeAttachment(id)
            isFamily: model.isFamily
            modelOptions: model.modelOptions
            secureChain: model.secureChain
            sendAction: () => root.send()
            stopAction: model.canStop ? (() => model.stop()) : null
            cursorChangeAction: position => model.setInputCursor(position)
            checkSecureChainAction: force => model.checkSecureChain(force)
            secureChainReportURL: () => model.secureChainReportUrl()
            onTextEdited: text => model.setInputText(text)
            onFocusedEdited: focused => root.viewModel.isInputFocused = focused
        }
    }
}
