pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Reply
import Vorla.Composer

// The rounded glass panel a chat is written in, top to bottom: the capability suggestions
// (while the draft has an "@" query), the pending attachments as tiles (remove badge on
// hover), the growing text input and the controls (attach menu, trust chip, audience chip,
// send/stop button). It holds no model: it shows what it is given and calls the actions; the
// rules are ChatInputBarState's. A family chat draws a 2-point "accent" ring inside its edge.
// Each change of the input's frame in the window goes to the screen's send motion
// ("chatSendMotion" of the environment).
// Inputs in order: text, sendAction(), stopAction() (null: no stopping), refuseAction() (Return
// with something typed while a reply is being made),
// placeholder, isSendDisabled, isResponding, focused (out: focusedEdited), canTakeKeyboard
// (false: the input takes the keyboard only from a click), attachments
// (pending attachment maps), addAttachmentAction(attachment), removeAttachmentAction(id),
// draftMentions, inputCursor, cursorChangeAction(position), mentionSuggestions (capability
// maps), selectCapabilityAction(id), modelOptions (model option maps), secureChain (null hides
// the trust chip), checkSecureChainAction(force), secureChainReportURL (a function giving the
// address or null), isFamily, showsAudience, canChooseAudience, chooseAudienceAction(isFamily).
// A new textReplacement shows `text` for good, whatever was typed since, even when `text` did
// not change (the owner's own draft replacing typing it never echoed). The user's edits go out
// through the text view (`input.view`: its text and textEdited), which an owner follows in C++,
// so that a long draft never passes through QML at each key (ChatComposerBarModel.field); an
// owner may also write the view's text itself.
Item {
    id: root

    property string text
    property int textReplacement: 0
    property var sendAction: null
    property var stopAction: null
    property var refuseAction: null
    property string placeholder
    property bool isSendDisabled: false
    property bool isResponding: false
    property bool focused: false
    property bool canTakeKeyboard: true
    property var attachments: []
    property var addAttachmentAction: null
    property var removeAttachmentAction: null
    property var draftMentions: []
    property int inputCursor: 0
    property var cursorChangeAction: null
    property var mentionSuggestions: []
    property var selectCapabilityAction: null
    property var modelOptions: []
    property SecureChainView secureChain: null
    property var checkSecureChainAction: null
    property var secureChainReportURL: null
    property bool isFamily: false
    property bool showsAudience: false
    property bool canChooseAudience: false
    property var chooseAudienceAction: null

    signal focusedEdited(bool focused)

    readonly property var sendMotion: Environment.named.chatSendMotion // qmllint disable type
    readonly property ChatInputBarState state: bar
    readonly property ExpandingTextInput input: input
    readonly property MacAttachMenu attachMenu: attach
    readonly property int scheme: Environment.colorScheme
    readonly property real s: MacTextSize.scale

    objectName: "chatInputBar"
    implicitWidth: 480
    implicitHeight: column.implicitHeight

    ChatInputBarState {
        id: bar
        textView: input.view
        placeholder: root.placeholder
        isResponding: root.isResponding
        hasStop: typeof root.stopAction === "function"
        isSendDisabled: root.isSendDisabled
        attachmentCount: (root.attachments || []).length
        hasChain: root.secureChain !== null
        blocksSend: root.secureChain !== null && root.secureChain.blocksSend
        mentionSuggestions: root.mentionSuggestions || []
        modelOptions: root.modelOptions || []
        onSend: {
            const send = root.sendAction
            if (typeof send === "function")
                send()
        }
        onStop: {
            const stop = root.stopAction
            if (typeof stop === "function")
                stop()
        }
        onRefusedWhileReplying: {
            const refuse = root.refuseAction
            if (typeof refuse === "function")
                refuse()
        }
        onCheckSecureChain: force => {
            if (typeof root.checkSecureChainAction === "function")
                root.checkSecureChainAction(force)
        }
        onSelectCapability: id => {
            if (typeof root.selectCapabilityAction === "function")
                root.selectCapabilityAction(id)
        }
        onRemoveRequested: id => {
            if (typeof root.removeAttachmentAction === "function")
                root.removeAttachmentAction(id)
        }
        onAddAttachment: attachment => {
            if (typeof root.addAttachmentAction === "function")
                root.addAttachmentAction(attachment)
        }
        onActionFeedbackChanged: Haptics.impact(Haptics.Soft, 1.0)
        onShowPhotosPickerChanged: {
            if (!bar.showPhotosPicker)
                return
            photosPicker.currentFolder = bar.photosFolder()
            photosPicker.open()
        }
    }

    // What the hidden trust chip reads while there is no chain.
    SecureChainView {
        id: noChain
    }

    ControlGlassSurface {
        objectName: "chatInputBarGlass"
        anchors.fill: parent
        radius: 26
    }

    Column {
        id: column
        objectName: "chatInputBarColumn"
        width: root.width
        topPadding: 14
        bottomPadding: 4
        leftPadding: 4
        rightPadding: 4
        spacing: 4

        ChatToolMentions {
            objectName: "chatInputBarMentions"
            width: column.width - 8
            visible: bar.visibleMentionSuggestions.length > 0
            suggestions: bar.visibleMentionSuggestions
            selectAction: root.selectCapabilityAction
            highlightedID: bar.currentMentionHighlight
            hoverAction: id => { bar.highlightedMention = id }
        }

        Flickable {
            id: strip
            objectName: "chatInputBarStrip"
            width: column.width - 8
            height: stripRow.height + 8
            visible: (root.attachments || []).length > 0
            contentWidth: stripRow.width
            contentHeight: stripRow.height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Row {
                id: stripRow
                leftPadding: 4
                rightPadding: 4
                topPadding: 4
                spacing: 8

                Repeater {
                    model: root.attachments || []

                    delegate: AttachmentBadgeStack {
                        id: entry

                        required property var modelData
                        readonly property string attachmentId: String(entry.modelData.id)
                        readonly property bool isImage: entry.modelData.kind === "Image"
                        readonly property bool isDocument: entry.modelData.kind === "Document"

                        objectName: "pendingAttachment_" + entry.attachmentId
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined

                        // One tile by kind (an attachment of another kind has none).
                        Repeater {
                            model: entry.isImage ? 1 : 0
                            delegate: AttachmentImageTile {
                                id: imageTileItem
                                attachmentId: entry.attachmentId
                                thumbnailBytes: entry.modelData.thumbnailBytes
                                loadImage: (thumbnail, done) => done(entry.modelData.bytes)
                                Component.onCompleted: imageTileItem.onRemove = () => bar.removeAttachment(entry.attachmentId)
                            }
                        }

                        Repeater {
                            model: entry.isDocument ? 1 : 0
                            delegate: AttachmentDocumentTile {
                                id: documentTileItem
                                fileName: entry.modelData.fileName
                                keepsFile: true
                                loadDocument: done => done(entry.modelData.bytes)
                                Component.onCompleted: documentTileItem.onRemove = () => bar.removeAttachment(entry.attachmentId)
                            }
                        }

                        badge: AttachmentRemoveBadge {
                            onClicked: bar.removeAttachment(entry.attachmentId)
                        }
                    }
                }
            }
        }

        Item {
            width: column.width - 8
            height: input.height + 8

            ExpandingTextInput {
                id: input
                objectName: "chatInputBarText"
                x: 8
                width: parent.width - 16
                height: implicitHeight
                placeholder: bar.shownPlaceholder
                // Named by what it is: its placeholder changes with the screen and the suggestion.
                label: DesignKit.localized("Message")
                text: root.text
                textReplacement: root.textReplacement
                isFocused: root.focused
                canTakeKeyboard: root.canTakeKeyboard
                minLines: 1
                pasteImageAction: png => bar.pasteImage(png)
                submitAction: () => bar.submit()
                mentions: root.draftMentions
                cursor: root.inputCursor
                cursorChangeAction: root.cursorChangeAction
                pasteFilesAction: urls => bar.pasteFiles(urls)
                keyAction: key => bar.handleKey(key)
                onIsFocusedChanged: if (input.isFocused !== root.focused) root.focusedEdited(input.isFocused)
                onXChanged: bar.storeInputFrame(input, root.sendMotion)
                onYChanged: bar.storeInputFrame(input, root.sendMotion)
                onWidthChanged: bar.storeInputFrame(input, root.sendMotion)
                onHeightChanged: bar.storeInputFrame(input, root.sendMotion)
            }
        }

        Item {
            objectName: "chatInputBarControls"
            width: column.width - 8
            height: Math.max(controls.height, sendButton.height)

            Row {
                id: controls
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8

                Item {
                    width: 44 + attach.trailingPadding
                    height: 44

                    MacAttachMenu {
                        id: attach
                        objectName: "chatInputBarAttachMenu"
                        width: 44
                        height: 44
                        textScale: root.s
                        onPhotos: bar.choosePhotos()
                        onFiles: bar.chooseFiles()
                        Accessible.role: Accessible.ButtonMenu
                        Accessible.name: DesignKit.localized("Add attachment")
                        Accessible.onPressAction: attach.showMenu()
                        ToolTip.visible: attachHover.hovered && !attach.isShowingMenu
                        ToolTip.text: DesignKit.localized("Add attachment")
                        ToolTip.delay: 800

                        HoverHandler {
                            id: attachHover
                        }

                        Item {
                            anchors.centerIn: parent
                            width: attach.ringDiameter
                            height: attach.ringDiameter

                            ControlGlassSurface {
                                anchors.fill: parent
                                radius: width / 2
                                hovered: attachHover.hovered
                            }

                            Image {
                                anchors.centerIn: parent
                                width: 20 * root.s
                                height: 20 * root.s
                                cache: false
                                sourceSize: Qt.size(40, 40) // qmllint disable type
                                fillMode: Image.PreserveAspectFit
                                source: Lumar.templateIcon(AppTheme.theme.iconSource("ic_plus"),
                                                           DesignColors.asset("secondaryTextColor", root.scheme))
                                Accessible.ignored: true
                            }
                        }

                        Rectangle {
                            objectName: "attachMenuFocusRing"
                            anchors.centerIn: parent
                            width: attach.ringDiameter
                            height: width
                            radius: width / 2
                            color: "transparent"
                            visible: attach.showsFocusRing
                            border.width: 2
                            border.color: DesignColors.asset("accent", root.scheme)
                        }
                    }
                }

                ComposerTrustChip {
                    id: chip
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.secureChain !== null
                    modelLabel: bar.chipModelLabel
                    effortLabel: bar.chipEffortLabel
                    brand: bar.chipBrand
                    chain: root.secureChain !== null ? root.secureChain : noChain
                    reportURL: root.secureChainReportURL
                    showsChain: bar.showsChain
                    onShowsChainChanged: bar.showsChain = chip.showsChain
                    onCheck: force => {
                        if (root.secureChain !== null && typeof root.checkSecureChainAction === "function")
                            root.checkSecureChainAction(force)
                    }
                }

                ComposerAudienceChip {
                    objectName: "chatInputBarAudienceChip"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.showsAudience
                    isFamily: root.isFamily
                    isEnabled: root.canChooseAudience
                    onChoose: isFamily => {
                        if (typeof root.chooseAudienceAction === "function")
                            root.chooseAudienceAction(isFamily)
                    }
                }
            }

            CircularButton {
                id: sendButton
                objectName: "chatInputBarSend"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                size: CircularButton.Regular
                icon: bar.sendIcon
                isDisabled: bar.sendIsDisabled
                looksDisabled: bar.sendLooksDisabled
                color: DesignColors.asset("accent", root.scheme)
                useGlass: true
                disabledOpacity: 0.4
                accessibilityLabel: bar.sendLabel
                Accessible.description: bar.sendHint
                onAction: bar.sendOrStop()
            }
        }
    }

    Rectangle {
        objectName: "chatInputBarFamilyRing"
        anchors.fill: parent
        radius: 26
        color: "transparent"
        visible: root.isFamily
        enabled: false
        border.width: 2
        border.color: DesignColors.asset("accent", root.scheme)
        Accessible.ignored: true
    }

    // Opens in the last folder picked from, else Pictures, else home.
    FileDialog {
        id: photosPicker
        objectName: "chatInputBarPhotosPicker"
        title: DesignKit.localized("Add Photos")
        fileMode: FileDialog.OpenFiles
        nameFilters: bar.photoNameFilters
        onAccepted: {
            bar.showPhotosPicker = false
            bar.handlePickedPhotos(photosPicker.selectedFiles)
        }
        onRejected: bar.showPhotosPicker = false
    }
    FileDialogLook {
        dialog: photosPicker
    }

    Component.onCompleted: bar.storeInputFrame(input, root.sendMotion)
    onXChanged: bar.storeInputFrame(input, root.sendMotion)
    onYChanged: bar.storeInputFrame(input, root.sendMotion)
    onWidthChanged: bar.storeInputFrame(input, root.sendMotion)
    onHeightChanged: bar.storeInputFrame(input, root.sendMotion)
}
