import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Settings
import Vorla.Family

// Inviting one more person by e-mail address, over a FamilyInvitationsViewModel of its own
// (made with the view, released with it). The invite flow picks the screen
// (InviteScreens.screen): the loading frame "Invite someone" while no flow is open, the
// address screen, the share screen or the sent screen. "Done" finishes the settings flow's
// invite step, then closes the shared flow; the view going away closes the shared flow unless
// the settings flow still stands at its invite step.
Item {
    id: root
    objectName: "inviteView"

    readonly property FamilyInvitationsViewModel viewModel: FamilyInvitationsViewModel {
        id: invitations
        Component.onDestruction: invitations.closeInvite()
    }
    readonly property var invitationsState: invitations.uiState
    readonly property var flow: root.invitationsState.flow
    readonly property string screen: InviteScreens.screen(root.flow)
    signal ended()

    property bool showedFlow: false
    onFlowChanged: {
        if (root.flow !== null && root.flow !== undefined) {
            root.showedFlow = true
        } else if (root.showedFlow) {
            root.showedFlow = false
            root.ended()
        }
    }

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    // Qt 6.4's lint takes the components' reads of the view for unqualified ones.
    // qmllint disable unqualified
    Loader {
        objectName: "inviteScreenLoader"
        anchors.fill: parent
        sourceComponent: {
            switch (root.screen) {
            case "email":
                return emailScreen
            case "share":
                return shareScreen
            case "sent":
                return sentScreen
            default:
                return loadingScreen
            }
        }
    }

    Component {
        id: loadingScreen
        ModalFlowScaffold {
            objectName: "inviteLoading"
            navigation: FlowChrome.pushed("Invite someone")
            subtitle: null
            subtitleImage: null
            LoadingView {
                anchors.fill: parent
                label: null
            }
        }
    }
    Component {
        id: emailScreen
        InviteEmailScreen {
            state: root.flow
            email: invitations.email
            onEmailEdited: edited => invitations.email = edited
            onCreate: invitations.createInvite()
        }
    }
    Component {
        id: shareScreen
        InviteShareScreen {
            email: root.flow.email
            link: root.flow.link
            onDone: invitations.finishInvite()
        }
    }
    Component {
        id: sentScreen
        InviteSentScreen {
            share: root.flow
            onDone: invitations.finishInvite()
        }
    }
    // qmllint enable unqualified
}
