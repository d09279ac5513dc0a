import QtQuick
import Vorla.DesignKit
import Vorla.Home

// The card's hidden "Close Chat" button: never seen, clicked or spoken, there for its shortcut.
// Escape runs `close` while the home is active and the chat input does not hold the focus (then
// Escape belongs to the input); while the chat's reply is being made it stops the reply instead,
// and the card stays. Command-period is heard with it and closes nothing.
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

    // Named for what it does, as the button it stands for.
    Accessible.name: qsTr("Close Chat")

    CancelKeys {
        objectName: "homeChatCardEscapeKeys"
        active: root.hasShortcut
        onTriggered: (key, flags) => {
            if (!HomeScreenActions.isCommandPeriod(key, flags) && !root.chat.stopReplyOnEscape())
                root.close()
        }
    }
}
