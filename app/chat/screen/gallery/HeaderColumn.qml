import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Chat.Screen

// One scheme's title blocks and drawer buttons: a private and a family title, an untitled chat,
// a title on its way, a long title cut at the end beside its whole badge, and the menu button's
// three looks.
WithScreenBackground {
    id: column

    required property int scheme

    Environment.colorScheme: column.scheme
    ControlColors.scheme: column.scheme
    width: 420

    Column {
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 18

        Rectangle {
            width: parent.width
            height: 52
            color: DesignColors.asset("foregroundColor", column.scheme)
            Column {
                anchors.verticalCenter: parent.verticalCenter
                x: 16
                MacChatHeader { title: "Weekend trip"; isFamily: false }
            }
        }
        MacChatHeader { title: "Groceries for the week"; isFamily: true }
        MacChatHeader { title: qsTr("Untitled"); isTitlePlaceholder: true }
        MacChatHeader { title: "Being named"; isTitlePending: true }
        MacChatHeader { title: "A very long title that cannot fit in the header at all"; isFamily: true }
        Row {
            spacing: 24
            ChatMenuButton { viewModel: ({ uiState: { threadsNeedAttention: false } }) }
            ChatMenuButton { viewModel: ({ uiState: { threadsNeedAttention: true } }) }
            ChatMenuButton { viewModel: ({ uiState: { threadsNeedAttention: true } }); requiresAttention: true }
        }
    }
}
