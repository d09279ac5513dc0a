import QtQuick
import Vorla.Shell
import Vorla.Home

// The home chat card: HomeChat in the growth transition, min(detail − 16, 800) wide and
// min(max(room × 0.7, 440), room − 24) tall, with its alerts (in front while the home is active
// and the notes show the chat) and the hidden Escape button. Its close action is the book's
// (Command-period never closes it), and Escape the composer leaves unused.
// Inputs in order: feed, chat, isHomeActive, room, reduceMotion; book (the layer's).
Item {
    id: root

    required property var feed
    required property var chat
    property bool isHomeActive: false
    property real room: 0
    property bool reduceMotion: false
    required property HomeChatCardBook book

    objectName: "homeChatCard"
    width: HomeChatCardRules.width(MacDetailColumn.width)
    height: HomeChatCardRules.height(root.room)

    // Escape that the card's composer leaves unused (no suggestion to dismiss, no reply to stop)
    // closes the card as it does from the card's other controls; one that reaches the card while
    // the reply is being made stops it.
    Keys.onEscapePressed: (event) => {
        event.accepted = root.isHomeActive
        if (root.isHomeActive && !root.chat.stopReplyOnEscape())
            root.book.close(false)
    }

    HomeChatCardEscape {
        anchors.centerIn: parent
        chat: root.chat
        isHomeActive: root.isHomeActive
        onClose: root.book.close(false)
    }

    MacChatGrowth {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        fullHeight: root.height
        reduceMotion: root.reduceMotion
        phase: root.book.phase
        onFinished: root.book.removalFinished()

        HomeChat {
            anchors.fill: parent
            feed: root.feed
            chat: root.chat
            isActive: root.isHomeActive
            book: root.book
            onClose: () => root.book.close(false) // qmllint disable unqualified
        }
    }

    HomeActionAlerts {
        layerName: "card"
        feed: root.feed
        chat: root.chat
        isActive: root.isHomeActive && root.feed.isChatShown
    }
}
