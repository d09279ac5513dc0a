import QtQuick
import QtQuick.Controls

// The card's hidden "Close Chat" button: never seen, clicked or spoken, there for its shortcut.
// Escape runs `close` while the home is active and the chat input does not hold the focus (then
// Escape belongs to the input).
// Inputs in order: chat, isHomeActive, close (the signal `close`).
Item {
    id: root

    required property var chat
    property bool isHomeActive: false
    signal close()

    objectName: "homeChatCardEscape"
    width: 0
    height: 0
    opacity: 0
    Accessible.ignored: true

    readonly property bool hasShortcut: root.isHomeActive && !root.chat.isInputFocused

    Shortcut {
        objectName: "homeChatCardEscapeShortcut"
        sequences: [StandardKey.Cancel]
        enabled: root.hasShortcut
        context: Qt.WindowShortcut
        onActivated: root.close()
    }
}
