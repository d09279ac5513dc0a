import QtQuick
import Vorla.Shell
import Vorla.Shell.Presenter
import Vorla.Chat.Screen
import Vorla.Home

// What the home chat card holds: the chat screen (focus and visibility while `isActive` and the
// feed's isChatSheetShown; its close button runs `onClose`) and the chat-menu sheets (in front
// while the notes show the chat). Its width goes to MacDetailColumn.chatWidth; it counts itself
// on screen in `book` as it comes and as it goes.
// Inputs in order: feed, chat, isActive, onClose (a function); book (the layer's HomeChatCardBook).
Item {
    id: root

    required property var feed
    required property var chat
    property bool isActive: false
    property var onClose: null
    required property HomeChatCardBook book

    objectName: "homeChat"

    Component.onCompleted: {
        MacDetailColumn.chatWidth = root.width
        root.book.cardAppeared()
    }
    Component.onDestruction: root.book.cardDisappeared()
    onWidthChanged: MacDetailColumn.chatWidth = root.width

    ChatView {
        anchors.fill: parent
        viewModel: root.chat
        onOpenDrawer: null // qmllint disable unqualified
        isScrollLocked: false
        canAcquireFocus: root.isActive && root.feed.isChatSheetShown
        isChatVisible: root.isActive && root.feed.isChatSheetShown
        showsMenuButton: false
        onClose: root.onClose // qmllint disable unqualified
        sidebarSelectingByKeyboard: () => MacWindowPresenter.isSidebarSelectingByKeyboard
    }
    MacChatMenuSheets {
        chat: root.chat
        isInFront: root.feed.isChatShown
    }
}
