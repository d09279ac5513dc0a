import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Chat.Screen

// One scheme's chat menu, drawn open at the column's corner and exactly the column's size, so
// the column's background is the menu's: a named, pinned family chat over a focused note with
// no title to regenerate, so some entries are disabled (greyed) and "Open Note" is listed.
Item {
    id: column

    required property int scheme

    Environment.colorScheme: column.scheme
    ControlColors.scheme: column.scheme
    width: menu.implicitWidth
    height: menu.implicitHeight

    MacChatMenuActions { id: actions }

    MacChatMenuItems {
        id: menu
        objectName: column.scheme === Environment.Dark ? "darkMenu" : "lightMenu"
        menuModel: MacMenuModel
        actions: actions
        flags: ({ hasChat: true, isPinned: true, canRegenerateTitle: false, canCopyConversation: true,
                  hasComposer: true, canSwitchAudience: false, isFamily: true, canOpenNote: true })
        visible: true
        closePolicy: Popup.NoAutoClose
        MacMenuEntry { text: qsTr("Stop Reply"); keys: "Ctrl+."; enabled: false }
        Component.onCompleted: moveItem(count - 1, 0)
    }
}
