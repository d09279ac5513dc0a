import QtQuick

// The screen of one step of the agent-link flow, by the destination's own step (not the
// flow's current one): the start check, the code screen (made fresh), the approval, or the
// linked screen for LINKED and IDLE.
// Inputs: step (a step name), viewModel (the agent-link view model, observed).
Loader {
    id: root

    property string step
    property var viewModel: null

    sourceComponent: root.step === "CONFIRM_STARTED" ? startCheck
                     : root.step === "ENTER_CODE" ? codeEntry
                     : root.step === "APPROVE" ? approval
                     : linked

    Component {
        id: startCheck
        AgentLinkStartCheckView { viewModel: root.viewModel } // qmllint disable unqualified
    }
    Component {
        id: codeEntry
        AgentLinkCodeView { viewModel: root.viewModel } // qmllint disable unqualified
    }
    Component {
        id: approval
        AgentLinkApprovalView { viewModel: root.viewModel } // qmllint disable unqualified
    }
    Component {
        id: linked
        AgentLinkLinkedView { viewModel: root.viewModel } // qmllint disable unqualified
    }
}
