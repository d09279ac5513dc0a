import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Composer
import Vorla.Chat.Screen

// The window toolbar's button that opens the drawer: "ic_menu", read as "Open menu" or, with the
// attention dot, as what needs attention ("errorColor" while the sync settings need the user,
// else "accent" while another chat has something new). Clicking it calls `onOpenDrawer`.
// Inputs in order: viewModel, requiresAttention, onOpenDrawer.
ToolbarIconButton {
    id: root

    required property var viewModel
    property bool requiresAttention: false
    property var onOpenDrawer: null

    readonly property var content: ChatScreen.menuButton(root.requiresAttention,
                                                         root.viewModel.uiState.threadsNeedAttention === true)

    objectName: "chatMenuButton"
    icon: "ic_menu"
    title: root.content.label
    showsAttentionDot: root.content.showsDot
    attentionDotColor: root.content.showsDot ? DesignColors.asset(root.content.dotColor, Environment.colorScheme)
                                             : "transparent"
    onAction: {
        const open = root.onOpenDrawer
        if (typeof open === "function")
            open()
    }
}
