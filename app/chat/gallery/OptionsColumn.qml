import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Chat
import Vorla.Chat.Samples

// One scheme's worth of the conversation options, for the gallery: the header's ellipsis with
// its menu open.
WithScreenBackground {
    id: column

    required property int scheme
    readonly property string suffix: column.scheme === Environment.Dark ? "Dark" : "Light"

    Environment.colorScheme: column.scheme
    width: 320

    SampleChat { id: chat }

    ChatConversationOptionsButton {
        id: options
        objectName: "options" + column.suffix
        x: 20
        y: 20
        viewModel: chat.viewModel
        Component.onCompleted: Qt.callLater(() => options.openMenu()) // qmllint disable type
    }
}
