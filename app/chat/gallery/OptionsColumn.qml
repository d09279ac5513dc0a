import QtQuick
import QtQuick.Controls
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
    // The window's palette in this scheme, which the Controls menus draw with.
    palette.window: DesignColors.asset("backgroundColor", column.scheme)
    palette.windowText: DesignColors.asset("primaryTextColor", column.scheme)
    palette.base: DesignColors.asset("textBackgroundColor", column.scheme)
    palette.text: DesignColors.asset("primaryTextColor", column.scheme)
    palette.button: DesignColors.asset("backgroundColor", column.scheme)
    palette.buttonText: DesignColors.asset("primaryTextColor", column.scheme)
    palette.highlight: DesignColors.asset("accent", column.scheme)
    palette.highlightedText: DesignColors.asset("textBackgroundColor", column.scheme)
    palette.mid: DesignColors.asset("borderColorSubtle", column.scheme)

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
