import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Family

// The settings flow's remove-member step, over a FamilyMembersViewModel of its own (made with
// the view, released with it): the confirmation while a member is selected, else the pushed
// frame "Family members" with a loading view. A change of `removed` to true (not its first
// value) tells the settings flow the removal is finished; the view going away closes the
// removal unless the settings flow still stands at the step.
// Inputs: viewModel (made by the view unless given).
Item {
    id: root
    objectName: "removeFamilyMemberView"

    property FamilyMembersViewModel viewModel: FamilyMembersViewModel {}
    readonly property var state: root.viewModel.uiState
    readonly property bool hasSelection: root.state.selected !== null && root.state.selected !== undefined
    readonly property bool removed: root.state.removed === true
    // Set once the view is made: a value seen before then is the first one, which calls nothing.
    property bool completed: false

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    onRemovedChanged: {
        if (root.completed && root.removed)
            FamilyPages.removeMemberFinished()
    }
    Component.onCompleted: root.completed = true
    Component.onDestruction: {
        if (FamilyPages.settingsStep() !== "REMOVE_FAMILY_MEMBER")
            root.viewModel.closeRemoval()
    }

    // qmllint disable unqualified
    Loader {
        anchors.fill: parent
        sourceComponent: root.hasSelection ? body : loading
    }
    Component {
        id: body
        RemoveFamilyMemberContent {
            state: root.state
            member: root.state.selected
            onAcknowledged: value => root.viewModel.setAcknowledged(value)
            onRemove: root.viewModel.remove()
        }
    }
    Component {
        id: loading
        ModalFlowScaffold {
            objectName: "removeFamilyMemberLoading"
            navigation: FlowChrome.pushed(DesignKit.localized("family.members.section", "Family members"))
            subtitle: null
            subtitleImage: null
            LoadingView {
                anchors.fill: parent
                label: null
            }
        }
    }
    // qmllint enable unqualified
}
