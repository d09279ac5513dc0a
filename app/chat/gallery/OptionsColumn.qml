import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Chat
import Vorla.Chat.Samples

// One scheme's worth of the conversation options, for the gallery: the header's ellipsis with
// its menu open, for a named chat and for a new chat without a model (nothing to copy, no
// "Regenerate title").
WithScreenBackground {
    id: column

    required property int scheme
    readonly property string suffix: column.scheme === Environment.Dark ? "Dark" : "Light"

    Environment.colorScheme: column.scheme
    width: 460
    // The window's control colours in this scheme, which the Controls menus draw with.
    ControlColors.scheme: column.scheme

    SampleChat { id: chat }
    SampleNewChat { id: newChat }

    ChatConversationOptionsButton {
        id: options
        objectName: "options" + column.suffix
        x: 20
        y: 20
        viewModel: chat.viewModel
        Component.onCompleted: Qt.callLater(() => options.openMenu()) // qmllint disable type
    }

    ChatConversationOptionsButton {
        id: newOptions
        objectName: "newChatOptions" + column.suffix
        x: 240
        y: 20
        viewModel: newChat.viewModel
        Component.onCompleted: Qt.callLater(() => newOptions.openMenu()) // qmllint disable type
    }
}
