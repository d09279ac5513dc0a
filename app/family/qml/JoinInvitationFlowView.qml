import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Settings
import Vorla.Family

// The join-a-family flow the root flow's join sheet shows: JoinInvitationScreen over the join
// invitation view model's state (observed, not owned: the main-window presenter keeps it), each
// action one call of it: join, notNow, close, setAcknowledged.
Item {
    id: root
    objectName: "joinInvitationFlowView"

    required property JoinInvitationViewModel joinInvitation

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    JoinInvitationScreen {
        anchors.fill: parent
        state: root.joinInvitation ? root.joinInvitation.uiState : ({})
        onJoin: root.joinInvitation.join()
        onNotNow: root.joinInvitation.notNow()
        onClose: root.joinInvitation.close()
        onAcknowledged: value => root.joinInvitation.setAcknowledged(value)
    }
}
