import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Shell
import Vorla.Home

// The layer of the home chat card, placed over the whole split view of the main window: one
// HomeChatCard while the feed's isChatSheetShown holds and the chat is not in the panel (and
// until its leaving transition ends), standing 12 points above the bottom of the detail column
// (the trailing column, at most MacDetailColumn.width wide), centred in it. Its book follows the
// conversation: a switch from one conversation to another while a close waits keeps the card.
// A card that goes holding the keyboard, with no control taking it, gives it back to where it was
// before (KeyboardBackOnClose: the sidebar's row that opened it).
// Inputs in order: feed, chat, isHomeActive.
Item {
    id: root

    required property var feed
    required property var chat
    property bool isHomeActive: false

    readonly property HomeChatCardBook book: book

    objectName: "homeChatCardLayer"

    HomeChatCardBook {
        id: book
        feed: root.feed
        chat: root.chat
    }

    Item {
        id: column
        objectName: "homeChatCardColumn"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        width: Math.min(root.width, MacDetailColumn.width)

        KeyboardBackOnClose {
            holder: cardLoader.item as Item
        }

        Loader {
            id: cardLoader
            objectName: "homeChatCardLoader"
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            active: book.isPresent
            onLoaded: book.cardLoaded()
            sourceComponent: HomeChatCard {
                feed: root.feed // qmllint disable unqualified
                chat: root.chat // qmllint disable unqualified
                isHomeActive: root.isHomeActive // qmllint disable unqualified
                room: root.height // qmllint disable unqualified
                reduceMotion: root.Environment.reduceMotion // qmllint disable unqualified
                book: root.book // qmllint disable unqualified
            }
        }
    }
}
