import QtQuick
import Vorla.DesignKit

// The agent is linked: "Linked", where to finish, and "Done", which ends the flow.
// Input: viewModel (the agent-link view model, observed).
Item {
    id: root
    objectName: "agentLinkLinked"

    required property var viewModel

    readonly property var uiState: root.viewModel ? root.viewModel.uiState : ({})
    readonly property string agentName: root.uiState.agentName ? root.uiState.agentName : qsTr("An agent")

    AgentLinkHero {
        iconName: "ic_check_circle"
        iconTint: DesignColors.asset("accent", Environment.colorScheme)
        headline: qsTr("Linked")
        description: qsTr("Go back to %1 to finish.").arg(root.agentName)
        actions: ProminentButton {
            objectName: "agentLinkLinkedDone"
            title: qsTr("Done")
            isDefault: true
            capsWidth: true
            onAction: root.viewModel.done()
        }
    }
}
