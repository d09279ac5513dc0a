import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Chat
import Vorla.Chat.Screen
import Vorla.ChatList

// The bar above the message list, at least 52 high on "foregroundColor" with a 1-point
// "borderColorSubtle" hairline at its foot, padded 16 left and right, 12 between its parts: the
// close button ("ic_x", "Close Chat") when `onClose` is given, the title block (none while the
// audience of a new chat can be chosen; a new name shows in the same block; it takes no clicks; while a
// rename is on its way it reads the new name marked as saving), a spacer
// of at least 8, and the conversation options while the title may be edited or the chat has a
// name (`optionsButton`, ChatConversationOptionsButton unless given, made with viewModel and
// flags). Presses and drags on its free parts and on the title go to the quick-chat handle
// behind them.
// Inputs in order: viewModel, flags, onClose, optionsButton.
Item {
    id: root

    required property var viewModel
    required property ChatConversationFlags flags
    property var onClose: null
    // The conversation options button's component; its instance gets `viewModel` and `flags`.
    property Component optionsButton: Component {
        ChatConversationOptionsButton {}
    }

    readonly property int scheme: Environment.colorScheme
    readonly property var content: ChatScreen.headerContent(root.viewModel.uiState)
    readonly property bool hasClose: typeof root.onClose === "function"
    // The name a rename on its way or just stored gives the chat shown, "" while none does.
    readonly property string savingName: ChatRenamesSaving.names[root.viewModel.uiState.conversationId ?? ""] ?? ""
    readonly property bool isSaving: ChatRenamesSaving.saving[root.viewModel.uiState.conversationId ?? ""] === true

    objectName: "chatHeaderBar"
    implicitHeight: Math.max(52, row.implicitHeight)

    Rectangle {
        anchors.fill: parent
        color: DesignColors.asset("foregroundColor", root.scheme)
    }
    MacQuickChatHandle {
        anchors.fill: parent
    }

    RowLayout {
        id: row
        objectName: "chatHeaderRow"
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 12

        T.AbstractButton {
            id: closeButton
            objectName: "chatHeaderCloseButton"
            visible: root.hasClose
            padding: 0
            // Reached by Tab, never by a click: a click leaves the keyboard where it was, so the
            // closing card hands it on as Escape does.
            focusPolicy: Qt.TabFocus
            // While the card it closes grows (the button rising with its top), a press where it
            // was shown a moment before, or where it will stand once the card has grown, is its own.
            containmentMask: MovingHitShape { target: closeButton }
            implicitWidth: 36
            implicitHeight: 36
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("Close Chat")
            ToolTip.text: qsTr("Close Chat")
            ToolTip.visible: closeButton.hovered
            ToolTip.delay: 600
            onClicked: {
                const action = root.onClose
                if (typeof action === "function")
                    action()
            }
            contentItem: MacHeaderIcon {
                icon: "ic_x"
                pressed: closeButton.pressed
                hovered: closeButton.hovered
            }
        }

        // One block while the title shows, kept as the name changes: a new name shows in it (a
        // screen reader is told the heading's new name), never a new heading made in passing.
        Repeater {
            objectName: "chatHeaderTitles"
            model: root.content.showsTitle ? 1 : 0
            delegate: MacChatHeader {
                Layout.maximumWidth: implicitWidth
                title: root.savingName !== "" ? root.savingName : root.content.title // qmllint disable unqualified
                isFamily: root.content.isFamily // qmllint disable unqualified
                isTitlePending: root.savingName === "" && root.content.isTitlePending // qmllint disable unqualified
                isTitlePlaceholder: root.savingName === "" && root.content.isTitlePlaceholder // qmllint disable unqualified
                isSaving: root.isSaving // qmllint disable unqualified
            }
        }

        // The flexible spacer, at least 8.
        Item {
            objectName: "chatHeaderSpacer"
            Layout.fillWidth: true
            Layout.minimumWidth: 8
        }

        Loader {
            id: options
            objectName: "chatHeaderOptions"
            active: root.content.showsOptions && root.optionsButton !== null
            visible: active
            sourceComponent: root.optionsButton
            onLoaded: {
                if ("viewModel" in item) item.viewModel = Qt.binding(() => root.viewModel)
                if ("flags" in item) item.flags = Qt.binding(() => root.flags)
            }
        }
    }

    Rectangle {
        objectName: "chatHeaderHairline"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: DesignColors.asset("borderColorSubtle", root.scheme)
        Accessible.ignored: true
    }
}
