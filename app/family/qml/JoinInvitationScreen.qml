import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Family

// One join state on screen (JoinScreens.content): the join-instead screen (JoinInsteadScreen)
// when joining ends the user's own family, the join preview, the can't-be-used screen, the
// already-a-member screen, or for any other state the loading frame "Invitation" whose
// "Close" calls `close`. Each control raises the signal its content names.
// Inputs in order: state (the join state map), onJoin, onNotNow, onClose, onAcknowledged.
Item {
    id: root
    objectName: "joinInvitationScreen"

    property var state: ({})
    signal join()
    signal notNow()
    signal close()
    signal acknowledged(bool value)

    readonly property var content: JoinScreens.content(root.state)
    readonly property real s: MacTextSize.scale

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    // Qt 6.4's lint takes the components' reads of the screen for unqualified ones.
    // qmllint disable unqualified
    Loader {
        anchors.fill: parent
        sourceComponent: {
            switch (root.content.screen) {
            case "instead":
                return insteadScreen
            case "loading":
                return loadingScreen
            default:
                return heroScreen
            }
        }
    }

    Component {
        id: loadingScreen
        ModalFlowScaffold {
            objectName: "joinLoading"
            navigation: FlowChrome.modalRoot("Invitation", "Close", () => root.close())
            subtitle: null
            subtitleImage: null
            LoadingView {
                anchors.fill: parent
                label: null
            }
        }
    }
    Component {
        id: insteadScreen
        JoinInsteadScreen {
            preview: root.state
            onJoin: root.join()
            onNotNow: root.notNow()
            onAcknowledged: value => root.acknowledged(value)
        }
    }
    Component {
        id: heroScreen
        JoinHero {
            content: root.content
            onJoin: root.join()
            onNotNow: root.notNow()
            onClose: root.close()
        }
    }
    // qmllint enable unqualified
}
