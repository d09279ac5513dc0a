import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Agents

// One scheme's worth of the agents screens over stand-in view models: the screen (two linked
// agents, the first open, a family member with an agent), then the approval of a request and
// the linked screen side by side.
WithScreenBackground {
    id: column

    required property int scheme
    required property string prefix

    readonly property var claudeRow: ({ linkId: "l1", name: "Claude", title: "Claude", iconName: "agent_logo_claude",
                                        spacesSummary: "Personal and family notes", personal: true, family: true,
                                        canTurnOffPersonal: true, canTurnOffFamily: true })
    readonly property var otherRow: ({ linkId: "l2", name: null, title: "An agent", iconName: "ic_bot",
                                       spacesSummary: "Personal notes", personal: true, family: false,
                                       canTurnOffPersonal: false, canTurnOffFamily: true })

    Environment.colorScheme: column.scheme
    width: 900 + 40
    height: 680 + 40 + 620 + 40

    QtObject {
        id: agents
        property var uiState: ({
            available: [{ agent: "CLAUDE", name: "Claude", icon: "agent_logo_claude", setupPageUrl: "", setupUrl: "" },
                        { agent: "CHATGPT", name: "ChatGPT", icon: "agent_logo_chatgpt", setupPageUrl: "", setupUrl: "" },
                        { agent: "MCP_CLIENT", name: "Any MCP client", icon: "ic_bot", setupPageUrl: "", setupUrl: "" }],
            isLoading: false, loadFailed: false, offline: false, links: [column.claudeRow, column.otherRow],
            inFamily: true, showsFamily: true, busyLinkId: null, error: null,
            family: [{ accountId: "m1", memberName: "Ana", title: "Ana", verified: true,
                       links: [{ linkId: "f1", title: "Grok", iconName: "agent_logo_grok", spacesSummary: "Family notes" }] }],
            detail: { kind: "Link", linkId: "l1" }, detailLink: column.claudeRow })
        property var errorText: null
        function refresh() {}
        function observe() {}
        function endObservation() {}
    }
    QtObject {
        id: linking
        property var uiState: ({ step: "APPROVE", path: [], code: "ABCD-EFGH", canLookUp: true, isLookingUp: false,
                                 agentName: "Claude", redirectHost: "claude.ai", iconName: "agent_logo_claude",
                                 personal: true, family: true, showsFamily: true, spacesLocked: false,
                                 isApproving: false, isDeclining: false, approveFailed: false, expired: false,
                                 alert: null, canTurnOffPersonal: true, canTurnOffFamily: true, isBackBlocked: false })
        property string alertTitle: ""
        property string codeAlertMessage: ""
        property string approvalAlertMessage: ""
        function observe() {}
        function endObservation() {}
    }

    Rectangle {
        x: 20; y: 20
        width: 900; height: 680
        color: DesignColors.asset("backgroundColor", column.scheme)

        AgentsView {
            objectName: column.prefix + "Screen"
            viewModel: agents
            linking: linking
        }
    }

    Row {
        x: 20; y: 20 + 680 + 40
        spacing: 20

        Rectangle {
            width: 440; height: 620
            color: DesignColors.asset("backgroundColor", column.scheme)
            AgentLinkApprovalView {
                objectName: column.prefix + "Approval"
                anchors.fill: parent
                viewModel: linking
            }
        }
        Rectangle {
            width: 440; height: 620
            color: DesignColors.asset("backgroundColor", column.scheme)
            AgentLinkLinkedView {
                objectName: column.prefix + "Linked"
                anchors.fill: parent
                viewModel: linking
            }
        }
    }
}
