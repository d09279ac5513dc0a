import QtQuick
import Vorla.DesignKit
import Vorla.Family

// The settings flow's access request step, over a view model of its own (made with the view,
// released with it): the request body while a request is selected, else the screen background
// with a loading indicator. A change of the decision (not its first value) tells the settings
// flow the request is finished; the view going away closes the request unless the settings flow
// still stands at the step.
// Inputs: viewModel (made by the view unless given).
Item {
    id: root
    objectName: "familyAccessRequestView"

    property FamilyAccessRequestsViewModel viewModel: FamilyAccessRequestsViewModel {}
    readonly property var state: root.viewModel.uiState
    readonly property bool hasSelection: root.state.selected !== null && root.state.selected !== undefined
    readonly property string decided: root.state.decided ?? ""
    // Set once the view is made: a value seen before then is the first one, which calls nothing.
    property bool completed: false

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    onDecidedChanged: {
        if (root.completed && root.decided.length > 0)
            root.viewModel.finish()
    }
    Component.onCompleted: root.completed = true
    Component.onDestruction: root.viewModel.stepGone()

    // qmllint disable unqualified
    Loader {
        anchors.fill: parent
        sourceComponent: root.hasSelection ? body : loading
    }
    Component {
        id: body
        FamilyAccessRequestContent {
            state: root.state
            request: root.state.selected
            onAcknowledged: value => root.viewModel.setAcknowledged(value)
            onApprove: root.viewModel.approve()
            onDecline: root.viewModel.decline()
        }
    }
    Component {
        id: loading
        Item {
            objectName: "familyAccessRequestLoading"
            ScreenBackground { anchors.fill: parent }
            LoadingView {
                anchors.fill: parent
                label: null
            }
        }
    }
    // qmllint enable unqualified
}
