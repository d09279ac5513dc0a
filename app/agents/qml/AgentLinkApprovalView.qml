import QtQuick
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components

// The looked-up request: the agent's logo (in its brand tint), its name ("An agent" without
// one), where it returns the user, the spaces it may reach, and Approve (or "Try again" after a
// failed approval) and Decline; an expired request says so and offers only "Done". While back
// is blocked the step has no back control. The approval alert shows here only.
// Input: viewModel (the agent-link view model, observed).
Item {
    id: root
    objectName: "agentLinkApproval"

    required property var viewModel

    readonly property var uiState: root.viewModel ? root.viewModel.uiState : ({})
    readonly property string alertText: root.viewModel ? root.viewModel.approvalAlertMessage : ""
    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property bool busy: root.uiState.isApproving === true
    readonly property bool declining: root.uiState.isDeclining === true
    readonly property bool locked: root.uiState.spacesLocked === true
    readonly property string requestDescription: root.uiState.redirectHost ? qsTr("Returns you to %1").arg(root.uiState.redirectHost)
                                                                          : qsTr("Wants to work with your notes.")

    AgentLinkHero {
        navigation: root.uiState.isBackBlocked === true ? FlowChrome.inherited() : FlowChrome.pushed(null)
        iconName: root.uiState.iconName ? root.uiState.iconName : "ic_bot"
        iconTint: Components.agentBrandTint(root.uiState.iconName ? root.uiState.iconName : "", DesignColors.asset("accent", root.scheme), root.scheme)
        headline: root.uiState.agentName ? root.uiState.agentName : qsTr("An agent")
        description: root.uiState.expired === true ? qsTr("This code has expired. Start again from the agent.") : root.requestDescription
        mainContent: Column {
            objectName: "agentLinkApprovalSpaces"
            visible: root.uiState.expired !== true
            width: parent ? parent.width : 320
            spacing: 12

            AgentsCard {
                width: parent.width
                height: toggles.implicitHeight

                Column {
                    id: toggles
                    width: parent.width

                    Item {
                        width: parent.width
                        height: personalToggle.implicitHeight + 16

                        VorlaToggle {
                            id: personalToggle
                            objectName: "agentLinkApprovalPersonal"
                            x: 14
                            y: 8
                            width: parent.width - 28
                            title: qsTr("Personal")
                            subtitle: qsTr("Your own notes")
                            isOn: root.uiState.personal === true
                            isDisabled: root.locked || root.declining || (root.uiState.personal === true && root.uiState.canTurnOffPersonal !== true)
                            onToggled: value => root.viewModel.setSpace("PERSONAL", value)
                        }
                    }
                    AgentsCardDivider {
                        visible: root.uiState.showsFamily === true
                        width: parent.width
                    }
                    Item {
                        visible: root.uiState.showsFamily === true
                        width: parent.width
                        height: familyToggle.implicitHeight + 16

                        VorlaToggle {
                            id: familyToggle
                            objectName: "agentLinkApprovalFamily"
                            x: 14
                            y: 8
                            width: parent.width - 28
                            title: qsTr("Family")
                            subtitle: qsTr("Notes your family shares")
                            isOn: root.uiState.family === true
                            isDisabled: root.locked || root.declining || (root.uiState.family === true && root.uiState.canTurnOffFamily !== true)
                            onToggled: value => root.viewModel.setSpace("FAMILY", value)
                        }
                    }
                }
            }
            Text {
                width: parent.width
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: qsTr("It can read and change the notes you choose. It can also ask Vorla to search the web and to use your connected apps, which includes sending or changing things in them. Vorla’s replies go to the agent’s service.")
                font: DesignKit.font("Figtree-Regular", 13 * root.s)
                color: DesignColors.asset("secondaryTextColor", root.scheme)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                width: parent.width
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: qsTr("Approve only if you started this link yourself. Whoever opened the linking page gets this access.")
                font: DesignKit.font("Figtree-Regular", 13 * root.s)
                color: DesignColors.asset("secondaryTextColor", root.scheme)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        actions: Column {
            spacing: 12
            ProminentButton {
                objectName: "agentLinkApprovalDone"
                visible: root.uiState.expired === true
                width: parent.width
                title: qsTr("Done")
                isDefault: true
                capsWidth: true
                onAction: root.viewModel.done()
            }
            ProminentButton {
                objectName: "agentLinkApprovalApprove"
                visible: root.uiState.expired !== true
                width: parent.width
                title: root.uiState.approveFailed === true ? qsTr("Try again") : qsTr("Approve")
                isLoading: root.busy
                keepsKeyboard: true
                isDisabled: root.declining
                capsWidth: true
                onAction: root.viewModel.approve()
            }
            TextButton {
                objectName: "agentLinkApprovalDecline"
                visible: root.uiState.expired !== true
                anchors.horizontalCenter: parent.horizontalCenter
                title: qsTr("Decline")
                keepsKeyboard: true
                isDisabled: root.busy || root.declining
                font: DesignKit.font("Figtree-SemiBold", 20 * root.s)
                onAction: root.viewModel.decline()
            }
        }
    }

    ErrorAlert {
        objectName: "agentLinkApprovalAlert"
        title: root.viewModel ? root.viewModel.alertTitle : null
        text: root.alertText !== "" ? root.alertText : null
        onDismiss: root.viewModel.dismissAlert()
    }
}
