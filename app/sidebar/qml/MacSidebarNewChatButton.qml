import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.DesignKit
import Vorla.Composer
import Vorla.Shell.Presenter

// The sidebar toolbar's "New chat" button ("ic_message_circle_plus", tooltip "New chat"),
// disabled while the presenter cannot start a new chat; its action asks the presenter, which
// checks again and does nothing when it no longer can.
// Inputs in order: presenter.
ToolbarIconButton {
    id: root
    objectName: "macSidebarNewChatButton"

    property MacWindowPresenter presenter: MacWindowPresenter

    icon: "ic_message_circle_plus"
    title: qsTr("New chat")
    showsAttentionDot: false
    attentionDotColor: DesignColors.asset("errorColor", Environment.colorScheme)
    enabled: root.presenter !== null && root.presenter.canStartNewChat
    opacity: root.enabled ? 1 : 0.4
    ToolTip.text: root.title
    ToolTip.visible: root.hovered
    ToolTip.delay: 500

    onAction: root.presenter.startNewChat(false)
}
