import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Composer
import Vorla.Chat
import Vorla.Chat.Frames
import Vorla.Settings
import Vorla.Family
import Vorla.Composer.Bar

// The bottom strip of a conversation surface, top to bottom: the progress row (a small "accent"
// spinner while the chat moves to the family, or syncs with nothing listed), the send failure's
// line (announced to a screen reader as it shows), then exactly one of (ChatComposerBarModel.slot, first rule first) the agent's card, the
// on-device model card, the encrypted-access card, the command recovery card, the family
// shared-reply review card, the family, PIN or host card, or the input bar in its drop target
// (with a line under it while the draft is too long to send); each padded 12 at the sides and 8
// below. A card replaces the input bar entirely: nothing can
// be typed or sent. Everything comes from the chat screen's view model and the bar's own five
// account and family view models through ChatComposerBarModel; each action is one call. Sending
// runs the surface's send motion ("chatSendMotion" of the environment) around the view model's
// send. While the input bar is on screen it counts in macShownInputBars. The bar owns the family
// audience alert and the leave-family dialog. On appearing and when its window becomes active
// again it refreshes the PIN status and the host. The bar reports its frame to the chat's frame
// space as the input bar's.
// Inputs in order: viewModel, idlePlaceholder, canTakeKeyboard, onDropFiles (called with the dropped files' URLs;
// none: the view model attaches them).
Item {
    id: root

    required property ChatViewModel viewModel
    // Used when no other placeholder rule applies.
    property string idlePlaceholder: ""
    // False while the surface cannot take the keyboard (a card on its way out): the input then
    // leaves the keyboard to the composer in front, and takes it only from a click.
    property bool canTakeKeyboard: true
    property var onDropFiles: null
    // A surface (or a test) may hand in the view models the bar would otherwise make itself.
    property FamilyHostPromptViewModel hostPrompt: null
    property PinPromptViewModel pinPrompt: null
    property CloudSyncViewModel cloudSync: null
    property HeldFamilyAccessViewModel heldFamily: null
    property JoinInvitationViewModel joinInvitation: null

    readonly property ChatComposerBarModel model: model
    readonly property string slot: model.slot
    readonly property var sendMotion: Environment.named.chatSendMotion ?? null // qmllint disable type
    readonly property int scheme: Environment.colorScheme
    readonly property int scenePhase: Environment.scenePhase
    readonly property ChatInputBar inputBar: inputLoader.item as ChatInputBar

    objectName: "chatComposerBar"
    ChatFrameReport.key: ChatFrameReport.InputBar
    implicitWidth: 640
    implicitHeight: column.implicitHeight

    ChatComposerBarModel {
        id: model
        viewModel: root.viewModel
        idlePlaceholder: root.idlePlaceholder
        hostPrompt: root.hostPrompt
        pinPrompt: root.pinPrompt
        cloudSync: root.cloudSync
        heldFamily: root.heldFamily
        joinInvitation: root.joinInvitation
        hasDropReceiver: typeof root.onDropFiles === "function"
        inputBarShown: root.inputBar !== null && root.inputBar.visible
        // The draft goes between the field and the model in C++, never through QML at a key.
        field: root.inputBar !== null ? root.inputBar.input.view : null
        onFilesDropped: urls => {
            if (typeof root.onDropFiles === "function")
                root.onDropFiles(urls) // qmllint disable type
        }
    }

    Component.onCompleted: {
        model.appeared()
        // Made with a card in the input bar's place while the composer is asked for (the home's
        // bar made anew as the chat card goes, the family gone), the keyboard in the composer
        // this one stands in for (its input, or its card in the input's place) or on nothing, not
        // elsewhere in the window: once the bar is whole, the card's first control takes the
        // keyboard, as the input would (the composer that had it may have gone meanwhile, leaving
        // it on what held it).
        const shownIn = root.Window.window
        if (!root.inputAsked || root.slot === "inputBar" || !root.canTakeKeyboard || shownIn === null)
            return
        let fromAComposer = root.keyboardOnNothingAround()
        for (let at = shownIn.activeFocusItem; at !== null && !fromAComposer; at = at.parent)
            fromAComposer = at.objectName === "chatComposerBar" && at !== root
        if (!fromAComposer)
            return
        Qt.callLater(() => {
            if (root.inputAsked && root.slot !== "inputBar")
                root.giveCardTheKeyboard(false)
        })
    }

    // The composer asked for (the chat's input focus raised: the home shown after a sheet, a
    // chat's request) while a card stands in the input bar's place and the keyboard rests on
    // nothing (the window's own item, or a page holding the bar: a sheet that had nothing before
    // it closed): the card's
    // first control takes the keyboard, as the input would. Where the keyboard still rests on
    // something (a card going, which gives it back to what opened it), it is left to that.
    readonly property bool inputAsked: root.viewModel.isInputFocused
    onInputAskedChanged: {
        if (!root.inputAsked || root.slot === "inputBar" || !root.canTakeKeyboard)
            return
        if (!root.keyboardOnNothingAround())
            return
        root.giveCardTheKeyboard()
    }

    // Whether the keyboard of the bar's window rests on nothing: no item, the window's own, or
    // what holds the bar and is no control (the page a sheet closing with no way back left it on,
    // as sign-up ends and the main view is made anew).
    function keyboardOnNothingAround() {
        const shownIn = root.Window.window
        if (shownIn === null)
            return false
        const at = shownIn.activeFocusItem
        if (at === null || at === shownIn.contentItem)
            return true
        for (let holder = root.parent; holder !== null; holder = holder.parent) {
            if (holder === at)
                return !at.activeFocusOnTab
        }
        return false
    }

    // The keyboard coming to rest later on nothing around the bar while the composer is asked for
    // and a card stands in the input bar's place (sign-up's sheet closing with no way back as the
    // main view is made anew, the keyboard on the view's page): the card's first control takes it,
    // as the input would.
    Connections {
        target: root.Window.window
        enabled: root.inputAsked && root.slot !== "inputBar" && root.canTakeKeyboard
        function onActiveFocusItemChanged() {
            if (!root.keyboardOnNothingAround())
                return
            if (model.isFamily && model.hostPrompt !== null && model.hostPrompt.phase === "FAMILY_REQUIRED")
                return
            Qt.callLater(() => { // qmllint disable type
                if (root.inputAsked && root.slot !== "inputBar" && root.keyboardOnNothingAround())
                    root.giveCardTheKeyboard()
            })
        }
    }

    // The input bar leaving for a card while it holds the keyboard (the family left or ended as
    // its sheet closed and gave the keyboard back to the field): the card's first control takes
    // the keyboard in its place, once the bar is gone (it fell to the bar's loader, unheard).
    // A family chat whose family is gone is on its way out (a new chat comes in its place): its
    // card for setting a family up is shown, but the keyboard waits for the composer that follows.
    onSlotChanged: {
        const shownIn = root.Window.window
        if (root.slot === "inputBar" || !root.canTakeKeyboard || shownIn === null)
            return
        if (model.isFamily && model.hostPrompt !== null && model.hostPrompt.phase === "FAMILY_REQUIRED")
            return
        for (let at = shownIn.activeFocusItem; at !== null; at = at.parent) {
            if (at === inputLoader) {
                Qt.callLater(root.giveCardTheKeyboard, true)
                return
            }
        }
    }

    // The keyboard coming to rest on the bar's own loader while a card stands in the input bar's
    // place (a sheet with no way back closing gives it to the field that stood there before the
    // card, whose place the loader keeps): the card's first control takes it, as the input would
    // have. A family chat whose family is gone leaves it to the composer that follows, as above.
    readonly property bool keyboardOnTheLoader: inputLoader.activeFocus && root.slot !== "inputBar"
    onKeyboardOnTheLoaderChanged: {
        if (!root.keyboardOnTheLoader || !root.canTakeKeyboard)
            return
        if (model.isFamily && model.hostPrompt !== null && model.hostPrompt.phase === "FAMILY_REQUIRED")
            return
        Qt.callLater(root.giveCardTheKeyboard, true) // qmllint disable type
    }

    // The first control of the card in the input bar's place takes the keyboard, while the surface
    // can take it still (a card gone on its way out meanwhile leaves it to the composer in front);
    // after the bar went (`afterBar`), only while the keyboard still rests where the bar left it (a
    // press or a key of the person meanwhile has put it elsewhere).
    function giveCardTheKeyboard(afterBar) {
        if (!root.canTakeKeyboard)
            return
        const shownIn = root.Window.window
        if (afterBar === true) {
            if (shownIn === null)
                return
            let inBar = shownIn.activeFocusItem === null || shownIn.activeFocusItem === shownIn.contentItem
            for (let at = shownIn.activeFocusItem; at !== null && !inBar; at = at.parent)
                inBar = at === inputLoader
            if (!inBar)
                return
        }
        const first = cards.nextItemInFocusChain(true)
        for (let at = first; at !== null; at = at.parent) {
            if (at === cards) {
                first.forceActiveFocus(Qt.OtherFocusReason)
                return
            }
        }
    }

    onScenePhaseChanged: if (root.scenePhase === Environment.Active) model.becameActive()

    // The send sequence: the motion starts with the draft and the ids shown, the view model sends
    // and answers the new message's id (or null), which the motion follows.
    function send() {
        const motion = root.sendMotion
        const bar = root.inputBar
        if (motion !== null) {
            // The flight starts where the input is now.
            if (bar !== null)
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

        Item {
            objectName: "composerProgress"
            width: parent.width
            height: visible ? spinner.height + 24 : 0
            visible: model.showsProgress

            StepSpinner {
                id: spinner
                anchors.centerIn: parent
                width: 16
                height: 16
            }
        }

        Text {
            objectName: "sendFailure"
            x: 12
            width: parent.width - 24
            bottomPadding: 8
            visible: typeof model.sendFailure === "string" && root.slot === "inputBar"
            text: model.sendFailure ?? ""
            // Heard as it shows, unless an alert shows it too and says it as it opens: the
            // keyboard stays in the composer, so nothing else says it.
            readonly property string spoken: visible ? text : ""
            onSpokenChanged: if (spoken.length > 0) MacAnnouncer.announceUnlessPresented(spoken)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: DesignKit.font("Figtree-Regular", 13)
            color: DesignColors.asset("errorColor", root.scheme)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        // The slot: one of the loaders below is active.
        Item {
            id: slotFrame
            width: parent.width
            implicitHeight: (cards.implicitHeight > 0 ? cards.implicitHeight + 8 : 0)

            Column {
                id: cards
                x: 12
                width: parent.width - 24

                Loader {
                    width: parent.width
                    active: root.slot === "agent" || root.slot === "cloudSync" || root.slot === "family"
                    visible: active
                    sourceComponent: ComposerActionCard {
                        blocker: model.blocker // qmllint disable unqualified
                        onAction: () => model.blockerAction() // qmllint disable unqualified
                        onSecondaryAction: () => model.blockerSecondaryAction() // qmllint disable unqualified
                    }
                }

                Loader {
                    objectName: "composerModelCard"
                    width: parent.width
                    active: root.slot === "modelCard" && model.modelCard !== null
                    visible: active
                    sourceComponent: ModelCard {
                        viewModel: model.modelCard // qmllint disable unqualified
                        style: ModelCardStyle.Glass
                        allowsUninstall: true
                    }
                }

                Loader {
                    width: parent.width
                    active: root.slot === "recovery"
                    visible: active
                    sourceComponent: ChatCommandRecoveryView {
                        recovery: model.recovery // qmllint disable unqualified
                        isRecovering: model.recovery.isRecovering === true // qmllint disable unqualified type
                        failed: model.recovery.failed === true // qmllint disable unqualified type
                        showsText: model.recovery.showsText === true // qmllint disable unqualified type
                        onRecover: () => model.recoverCommand() // qmllint disable unqualified
                    }
                }

                Loader {
                    width: parent.width
                    active: root.slot === "review"
                    visible: active
                    sourceComponent: SharedReplyReviewCard {
                        review: model.review.review ?? null // qmllint disable unqualified type
                        isSubmitting: model.review.isSubmitting === true // qmllint disable unqualified type
                        error: model.review.error ?? null // qmllint disable unqualified type
                        reviewAction: action => model.reviewSharedReply(action) // qmllint disable unqualified
                    }
                }

                // The composer's drop target is registered without its base type, which the linter
                // then cannot see as an item.
                // qmllint disable property unqualified
                MacComposerDropTarget {
                    id: drop
                    width: parent.width // qmllint disable type
                    height: inputLoader.item ? inputLoader.item.implicitHeight : 0 // qmllint disable type
                    visible: inputLoader.active // qmllint disable type
                    Component.onCompleted: model.receiveDrops(drop)

                    Loader {
                        id: inputLoader
                        width: parent.width
                        active: root.slot === "inputBar"
                        sourceComponent: ChatInputBar {
                            width: parent ? parent.width : 0
                            inputCursor: model.inputCursor // qmllint disable unqualified
                            isResponding: model.isResponding // qmllint disable unqualified
                            placeholder: model.placeholder // qmllint disable unqualified
                            isSendDisabled: model.isSendDisabled // qmllint disable unqualified
                            focused: root.viewModel.isInputFocused // qmllint disable unqualified
                            canTakeKeyboard: root.canTakeKeyboard // qmllint disable unqualified
                            attachments: model.attachments // qmllint disable unqualified
                            addAttachmentAction: attachment => model.addAttachment(attachment) // qmllint disable unqualified
                            removeAttachmentAction: id => model.removeAttachment(id) // qmllint disable unqualified
                            draftMentions: model.draftMentions // qmllint disable unqualified
                            mentionSuggestions: model.mentionSuggestions // qmllint disable unqualified
                            selectCapabilityAction: id => model.selectCapability(id) // qmllint disable unqualified
                            isFamily: model.isFamily // qmllint disable unqualified
                            showsAudience: model.showsAudience // qmllint disable unqualified
                            canChooseAudience: model.canChooseAudience // qmllint disable unqualified
                            chooseAudienceAction: family => model.chooseAudience(family) // qmllint disable unqualified
                            modelOptions: model.modelOptions // qmllint disable unqualified
                            secureChain: model.secureChain // qmllint disable unqualified
                            sendAction: () => root.send() // qmllint disable unqualified
                            stopAction: model.canStop ? (() => model.stop()) : null // qmllint disable unqualified
                            refuseAction: () => model.refuseWhileReplying() // qmllint disable unqualified
                            cursorChangeAction: position => model.setInputCursor(position) // qmllint disable unqualified
                            checkSecureChainAction: force => model.checkSecureChain(force) // qmllint disable unqualified
                            secureChainReportURL: () => model.secureChainReportUrl() // qmllint disable unqualified
                            onFocusedEdited: focused => root.viewModel.isInputFocused = focused // qmllint disable unqualified
                        }
                    }
                }
                // qmllint enable property unqualified

                // Under the field while the draft is too long to send: how much must go.
                Text {
                    objectName: "composerTooLong"
                    width: parent.width
                    topPadding: 6
                    leftPadding: 12
                    rightPadding: 12
                    visible: typeof model.tooLongMessage === "string" && root.slot === "inputBar"
                    text: model.tooLongMessage ?? ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: DesignKit.font("Figtree-Regular", 13)
                    color: DesignColors.asset("errorColor", root.scheme)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }

    // The family audience alert: shown while the chat carries a notice; its title is the last
    // notice's, its message and buttons the current one's. Closing it in any way dismisses the
    // notice; a confirming button makes its own call first.
    ErrorAlert {
        objectName: "audienceAlert"
        text: model.audienceAlert.message ?? null // qmllint disable type
        title: model.audienceTitle
        buttons: model.audienceAlert.buttons ?? null // qmllint disable type
        onAction: index => model.pressAudienceButton(index)
        onDismiss: model.dismissAudienceNotice()
    }

    // The leave-family dialog of the declined request's card.
    ErrorAlert {
        objectName: "leaveFamilyAlert"
        text: model.confirmsLeavingFamily
              ? DesignKit.localized("You won\u2019t see your family\u2019s shared chats anymore. You can start your own family afterward.")
              : null
        title: DesignKit.localized("Leave your family?")
        buttons: [{ title: DesignKit.localized("Leave family"), role: "destructive" },
                  { title: DesignKit.localized("Cancel"), role: "cancel" }]
        onAction: index => {
            if (index === 0)
                model.leaveFamily()
        }
        onDismiss: model.confirmsLeavingFamily = false
    }
}
