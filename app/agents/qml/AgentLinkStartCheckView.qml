import QtQuick
import Vorla.Shell
import Vorla.DesignKit

// A link from outside the app carried a code: the user confirms they started it. The code is
// shown as it stands (spelled out for screen readers) in a card; "Continue" looks it up (busy
// while it does), "Cancel" ends the flow.
// Input: viewModel (the agent-link view model, observed).
Item {
    id: root
    objectName: "agentLinkStartCheck"

    required property var viewModel

    readonly property var uiState: root.viewModel ? root.viewModel.uiState : ({})
    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme

    AgentLinkHero {
        iconName: "ic_alert_circle"
        iconTint: DesignColors.asset("accent", root.scheme)
        headline: qsTr("Link an agent?")
        description: qsTr("This request came from a link or a QR code. Continue only if you started it yourself and can see the page that shows this code. Whoever opened that page will have access to your notes and connected apps.")
        mainContent: AgentsCard {
            width: parent ? parent.width : 320
            height: codeText.implicitHeight + 28

            Text {
                id: codeText
                objectName: "agentLinkStartCheckCode"
                width: parent.width
                topPadding: 14
                bottomPadding: 14
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: root.uiState.code !== undefined ? root.uiState.code : ""
                font: DesignKit.font("Figtree-SemiBold", 28 * root.s)
                color: DesignColors.asset("primaryTextColor", root.scheme)
                Accessible.name: codeText.text.split("").join(" ")
            }
        }
        actions: Column {
            spacing: 12
            ProminentButton {
                objectName: "agentLinkStartCheckContinue"
                width: parent.width
                title: qsTr("Continue")
                isLoading: root.uiState.isLookingUp === true
                keepsKeyboard: true
                capsWidth: true
                onAction: root.viewModel.confirmStarted()
            }
            TextButton {
                objectName: "agentLinkStartCheckCancel"
                anchors.horizontalCenter: parent.horizontalCenter
                title: qsTr("Cancel")
                font: DesignKit.font("Figtree-SemiBold", 20 * root.s)
                onAction: root.viewModel.done()
            }
        }
    }
}
