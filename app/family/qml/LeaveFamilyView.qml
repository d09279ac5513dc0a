import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Family

// The settings flow's leave step, over a FamilyDepartureViewModel of its own (made with the
// view, released with it): the confirmation while a departure is open, else the pushed frame
// "Family" with a loading view. A change of `done` to true (not its first value) tells the
// settings flow the departure is finished; the view going away closes the departure unless the
// settings flow still stands at the step.
// Inputs: viewModel (made by the view unless given).
Item {
    id: root
    objectName: "leaveFamilyView"

    property FamilyDepartureViewModel viewModel: FamilyDepartureViewModel {}
    readonly property var state: root.viewModel.uiState
    readonly property string departure: root.state.departure ?? ""
    readonly property bool done: root.state.done === true
    // Set once the view is made: a value seen before then is the first one, which calls nothing.
    property bool completed: false

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    onDoneChanged: {
        if (root.completed && root.done)
            FamilyPages.leaveFamilyFinished()
    }
    Component.onCompleted: root.completed = true
    Component.onDestruction: root.viewModel.stepGone()

    // qmllint disable unqualified
    Loader {
        anchors.fill: parent
        sourceComponent: root.departure.length > 0 ? body : loading
    }
    Component {
        id: body
        LeaveFamilyContent {
            state: root.state
            departure: root.departure
            onAcknowledged: value => root.viewModel.setAcknowledged(value)
            onConfirm: root.viewModel.confirm()
        }
    }
    Component {
        id: loading
        ModalFlowScaffold {
            objectName: "leaveFamilyLoading"
            navigation: FlowChrome.pushed(DesignKit.localized("family.section", "Family"))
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
