import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Connectors
import Vorla.Agents

// The agents screen: the sheet chrome "Agents" ("Close agents") with the refresh button "Check
// your agents and links again", the catalogue column (your agents, the agents to add, the
// family's agents) and the detail column (a linked agent's detail, an agent's setup column, or
// "Choose an agent"), the pushed agent-link steps above it (one per step of the flow's path,
// nothing else ever on it), the unlink confirmation and the error alert. It makes one
// AgentsViewModel and one AgentLinkViewModel when it is made (unless handed them) and keeps
// them for its life.
// Shown, it asks for a refresh and starts both observations; going, it ends them. The
// application becoming active again refreshes. A pushed step's back control pops one step
// (popSteps: requestBack once per step, stopping at the first refusal). Closing dismisses the
// flow, then calls `onDismiss` when set. The sheet reads `isDismissalBlocked`: the link flow
// blocks going back.
// Inputs: onDismiss (a function without arguments, or null); `viewModel` and `linking` stand
// in for the made ones where a test or the gallery hands its own.
Item {
    id: root
    objectName: "agentsView"

    property var onDismiss: null // qmllint disable unqualified
    property var viewModel: null
    property var linking: null
    property var linkToUnlink: null
    // The agent whose setup steps were chosen from its row by the keys: the
    // steps take the keyboard once they show, and Escape there gives it back to that row
    // (`setupOpener`, the row's holder by name: the rows are made anew).
    property string keyboardToSetup
    property string setupOpener

    property bool shown: false
    readonly property var uiState: root.viewModel ? root.viewModel.uiState : ({})
    readonly property var linkState: root.linking ? root.linking.uiState : ({})
    readonly property var path: root.linkState.path ? root.linkState.path : []
    readonly property bool isDismissalBlocked: root.linkState.isBackBlocked === true
    readonly property var detail: root.uiState.detail ? root.uiState.detail : null
    readonly property var setupAgent: {
        if (!root.detail || root.detail.kind !== "Setup" || !root.uiState.available)
            return null
        const found = root.uiState.available.filter(entry => entry.agent === root.detail.agent)
        return found.length > 0 ? found[0] : null
    }
    readonly property var detailLink: root.uiState.detailLink ? root.uiState.detailLink : null
    readonly property int scenePhase: Environment.scenePhase
    readonly property macRefreshAction refreshAction: root.viewModel && root.viewModel.refreshAction ? root.viewModel.refreshAction : root.noRefresh
    property macRefreshAction noRefresh
    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property font headerFont: DesignKit.font("Figtree-SemiBold", 20 * root.s)
    readonly property font headerSubtitleFont: DesignKit.font("Figtree-Regular", 15 * root.s)

    width: parent ? parent.width : 900
    height: parent ? parent.height : 680

    Component {
        id: viewModelMaker
        AgentsViewModel {}
    }
    Component {
        id: linkingMaker
        AgentLinkViewModel {}
    }

    Component.onCompleted: {
        if (!root.viewModel)
            root.viewModel = viewModelMaker.createObject(root)
        if (!root.linking)
            root.linking = linkingMaker.createObject(root)
        root.shown = true
        root.viewModel.refresh()
        root.viewModel.observe()
        root.linking.observe()
    }
    Component.onDestruction: {
        if (root.viewModel)
            root.viewModel.endObservation()
        if (root.linking)
            root.linking.endObservation()
    }
    onScenePhaseChanged: {
        if (root.shown && root.scenePhase === Environment.Active)
            root.viewModel.refresh()
    }

    // Shows an agent's setup steps, chosen from its row; from a row the keys reached (Return or
    // Space on it), the steps take the keyboard as they show, as a sighted person sees them come. A
    // click leaves it on the row.
    function openSetup(agent: string) {
        const opener = FlowChrome.keyboardHolderIn(FlowChrome.findItem(root, "agentsCatalog"), ["agentAvailableRow_"])
        const held = root.Window.activeFocusItem as T.Control
        const byKeys = held !== null && held.focusReason !== Qt.MouseFocusReason
        root.keyboardToSetup = opener !== "" && byKeys ? agent : ""
        root.setupOpener = opener !== "" && byKeys ? opener : ""
        root.viewModel.openSetup(agent)
    }

    // Escape (the header's close action) with the keyboard in the setup steps: back to the row
    // they were chosen from, while it shows; false when it does not apply. A press on the close
    // button takes the keyboard to it first.
    function backToOpener(): bool {
        const opener = root.setupOpener
        if (opener === "" || !FlowChrome.holdsKeyboard(FlowChrome.findItem(root, "agentSetupView")))
            return false
        root.setupOpener = ""
        return FlowChrome.focusFirstStopInNamed(root, opener)
    }

    // The setup steps of `agent` show in `steps` (their loader): they take the keyboard when they
    // were chosen from the keys.
    function setupShown(steps: Loader, agent: string) {
        if (root.keyboardToSetup === "" || root.keyboardToSetup !== agent)
            return
        root.keyboardToSetup = ""
        Qt.callLater(() => { // qmllint disable type
            const shown = steps.item as AgentSetupView
            if (shown !== null)
                shown.takeKeyboard()
        })
    }

    // The header's close button.
    function close() {
        root.viewModel.dismiss()
        if (typeof root.onDismiss === "function")
            root.onDismiss() // qmllint disable type
    }

    MacRefreshControl {
        objectName: "agentsRefresh"
        anchors.fill: parent
        help: DesignKit.localized("Check your agents and links again")
        isDisabled: false
        action: root.refreshAction

        ModalFlowScaffold {
            objectName: "agentsScaffold"
            navigation: FlowChrome.modalRoot(DesignKit.localized("Agents"), DesignKit.localized("Close agents"),
                                             () => { if (!root.backToOpener()) root.close() })

            Item {
                id: page
                objectName: "agentsPage"
                anchors.fill: parent
                readonly property real headerInset: page.Environment.named.macFlowHeaderInset ?? 0 // qmllint disable type

                MacCatalogColumns {
                    y: page.headerInset
                    width: page.width
                    height: Math.max(0, page.height - page.headerInset)
                    catalog: catalogColumn
                    detail: detailColumn
                }
            }
        }
    }

    // The steps going (the flow back at the screen) give the keyboard back to the control that
    // opened them ("Enter code").
    KeyboardBackOnClose {
        holder: root.path.length > 0 ? linkSteps : null
    }

    // The pushed link steps, the top one shown over the screen.
    Item {
        id: linkSteps
        objectName: "agentsLinkStepsHolder"
        anchors.fill: parent
        visible: root.path.length > 0

    Repeater {
        objectName: "agentsLinkSteps"
        model: root.path
        delegate: Item {
            id: pushed
            required property string modelData
            required property int index
            objectName: "agentsLinkStep_" + pushed.index
            anchors.fill: parent
            visible: pushed.index === root.path.length - 1 // qmllint disable unqualified
            // Opaque over the agents screen: what it hides takes no focus by Tab.
            FocusChain.covers: true
            Component.onCompleted: pushed.Environment.named.dismiss = back

            AgentLinkBack {
                id: back
                objectName: "agentsLinkBack"
                viewModel: root.linking // qmllint disable unqualified
            }
            ScreenBackground {
                anchors.fill: parent
            }
            // The step takes every press, of any button, where its own content leaves it: nothing
            // of the agents screen beneath it answers one.
            PointerShield {
                objectName: "agentsLinkPointerShield"
                anchors.fill: parent
            }
            AgentLinkDestination {
                objectName: "agentsLinkDestination_" + pushed.modelData
                anchors.fill: parent
                step: pushed.modelData
                viewModel: root.linking // qmllint disable unqualified
            }
        }
    }
    }

    // The columns are made by loaders of other files, so their components are not bound to
    // this file's context; they read the screen's ids (Qt 6.4's lint takes them for unqualified).
    // qmllint disable unqualified

    Component {
        id: catalogColumn

        Flickable {
            id: scroll
            objectName: "agentsCatalog"
            clip: true
            contentWidth: scroll.width
            contentHeight: catalogStack.height
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

            Column {
                id: catalogStack
                x: 16
                width: scroll.width - 32
                topPadding: 8
                bottomPadding: 8 + 16
                spacing: 12

                SectionHeader {
                    width: parent.width
                    title: DesignKit.localized("Your agents")
                    titleFont: root.headerFont
                    subtitleFont: root.headerSubtitleFont
                    topPadding: 12
                }

                // The links, once loaded; otherwise one card of the state.
                Repeater {
                    model: root.uiState.loadFailed !== true && root.uiState.isLoading !== true && root.uiState.links ? root.uiState.links : []
                    delegate: CatalogRow {
                        id: linkRow
                        required property var modelData
                        objectName: "agentLinkRow_" + linkRow.modelData.linkId
                        width: parent.width
                        title: linkRow.modelData.title
                        subtitle: linkRow.modelData.spacesSummary
                        isActive: false
                        isSelected: root.detail !== null && root.detail.kind === "Link" && root.detail.linkId === linkRow.modelData.linkId
                        accessibilityHint: DesignKit.localized("Shows its spaces and Unlink")
                        action: () => root.viewModel.openLink(linkRow.modelData.linkId)
                        logo: AgentHeroLogo { icon: linkRow.modelData.iconName; size: 44 }
                    }
                }
                AgentsCard {
                    objectName: "agentsStateCard"
                    visible: !(root.uiState.loadFailed !== true && root.uiState.isLoading !== true && root.uiState.links && root.uiState.links.length > 0)
                    width: parent.width
                    height: stateEntry.height

                    Item {
                        id: stateEntry
                        width: parent.width
                        height: root.uiState.loadFailed !== true && root.uiState.isLoading === true ? loading.implicitHeight + 28 : message.implicitHeight

                        AgentsCardMessage {
                            id: message
                            objectName: "agentsStateMessage"
                            visible: root.uiState.loadFailed === true || root.uiState.isLoading !== true
                            width: parent.width
                            text: root.uiState.loadFailed === true
                                  ? (root.uiState.offline === true ? DesignKit.localized("You’re offline. Vorla checks your agents when you reconnect.")
                                                                   : DesignKit.localized("Vorla couldn’t check your agents."))
                                  : DesignKit.localized("No agents linked yet")
                            trailing: root.uiState.loadFailed === true && root.uiState.offline !== true ? tryAgain : null
                        }
                        LoadingView {
                            id: loading
                            objectName: "agentsStateLoading"
                            visible: root.uiState.loadFailed !== true && root.uiState.isLoading === true
                            y: 14
                            anchors.horizontalCenter: parent.horizontalCenter
                            label: "Checking your agents…"
                        }
                    }
                }

                SectionHeader {
                    width: parent.width
                    title: DesignKit.localized("Add an agent")
                    titleFont: root.headerFont
                    subtitleFont: root.headerSubtitleFont
                    topPadding: 12 + 14
                }
                Repeater {
                    model: root.uiState.available ? root.uiState.available : []
                    delegate: CatalogRow {
                        id: agentRow
                        required property var modelData
                        objectName: "agentAvailableRow_" + agentRow.modelData.agent
                        width: parent.width
                        title: agentRow.modelData.name
                        isActive: false
                        isSelected: root.detail !== null && root.detail.kind === "Setup" && root.detail.agent === agentRow.modelData.agent
                        accessibilityHint: DesignKit.localized("Shows how to connect it")
                        action: () => root.openSetup(agentRow.modelData.agent)
                        logo: AgentHeroLogo { icon: agentRow.modelData.icon; size: 44 }
                    }
                }

                Column {
                    objectName: "agentsFamily"
                    visible: root.uiState.showsFamily === true
                    width: parent.width
                    topPadding: 14
                    spacing: 12

                    SectionHeader {
                        width: parent.width
                        title: DesignKit.localized("Family")
                        titleFont: root.headerFont
                        subtitleFont: root.headerSubtitleFont
                        topPadding: 12
                    }
                    AgentsCard {
                        objectName: "agentsFamilyCard"
                        width: parent.width
                        height: familyRows.implicitHeight

                        Column {
                            id: familyRows
                            width: parent.width

                            AgentsCardMessage {
                                objectName: "agentsFamilyEmpty"
                                visible: !root.uiState.family || root.uiState.family.length === 0
                                width: parent.width
                                text: DesignKit.localized("No one else has linked an agent")
                            }
                            Repeater {
                                model: root.uiState.family ? root.uiState.family : []
                                delegate: Column {
                                    id: member
                                    required property var modelData
                                    required property int index
                                    objectName: "agentsFamilyMember_" + member.modelData.accountId
                                    width: familyRows.width

                                    AgentsCardDivider {
                                        visible: member.index > 0
                                        width: parent.width
                                    }
                                    SettingsRow {
                                        width: parent.width
                                        title: member.modelData.title
                                        subtitle: member.modelData.verified ? null : DesignKit.localized("Vorla couldn’t verify their agents.")
                                        leading: SettingsIconBadge { icon: "ic_user" }
                                    }
                                    Repeater {
                                        model: member.modelData.links
                                        delegate: Item {
                                            id: memberLink
                                            required property var modelData
                                            width: member.width
                                            height: linkSettingsRow.height

                                            SettingsRow {
                                                id: linkSettingsRow
                                                objectName: "agentsFamilyLink_" + memberLink.modelData.linkId
                                                x: 14
                                                width: parent.width - 14
                                                title: memberLink.modelData.title
                                                subtitle: memberLink.modelData.spacesSummary
                                                leading: AgentLogoBadge { icon: memberLink.modelData.iconName }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: tryAgain
        TextButton {
            objectName: "agentsTryAgain"
            title: DesignKit.localized("Try again")
            isInline: true
            font: DesignKit.font("Figtree-Regular", 15 * root.s)
            onAction: root.viewModel.refresh()
        }
    }

    Component {
        id: detailColumn

        Item {
            id: detailRoot
            objectName: "agentsDetail"
            readonly property string shownSetup: root.setupAgent ? root.setupAgent.agent : ""
            onShownSetupChanged: {
                if (detailRoot.shownSetup !== "")
                    root.setupShown(setupSteps, detailRoot.shownSetup)
            }

            MacCatalogEmptyDetail {
                objectName: "agentsEmptyDetail"
                anchors.fill: parent
                anchors.margins: 16
                visible: root.detail === null
                icon: "ic_bot"
                title: "Choose an agent"
                message: "Pick one from the list to see how to connect it."
            }
            Loader {
                id: setupSteps
                anchors.fill: parent
                active: root.setupAgent !== null
                sourceComponent: AgentSetupView {
                    agent: root.setupAgent
                    linking: root.linking
                }
            }
            Loader {
                anchors.fill: parent
                active: root.detail !== null && root.detail.kind === "Link" && root.detailLink !== null
                sourceComponent: AgentLinkDetailView {
                    link: root.detailLink
                    showsFamily: root.uiState.inFamily === true
                    isBusy: root.uiState.busyLinkId !== null && root.uiState.busyLinkId !== undefined && root.uiState.busyLinkId === root.detailLink.linkId
                    isDisabled: root.uiState.busyLinkId !== null && root.uiState.busyLinkId !== undefined
                    setSpace: (space, value) => root.viewModel.setSpace(root.detailLink.linkId, space, value)
                    unlink: () => root.linkToUnlink = root.detailLink
                }
            }
        }
    }

    // qmllint enable unqualified

    ErrorAlert {
        objectName: "agentsUnlinkConfirmation"
        title: DesignKit.localized("Unlink this agent?")
        text: root.linkToUnlink ? DesignKit.localized("It loses access to your notes right away. Its conversations stay in Vorla.") : null
        buttons: [{ title: DesignKit.localized("Unlink"), role: "destructive" },
                  { title: DesignKit.localized("Cancel"), role: "cancel" }]
        onAction: index => {
            if (index === 0 && root.linkToUnlink)
                root.viewModel.unlink(root.linkToUnlink.linkId)
        }
        onDismiss: root.linkToUnlink = null
    }

    ErrorAlert {
        objectName: "agentsErrorAlert"
        title: DesignKit.localized("Your agents couldn’t be updated")
        text: root.viewModel && root.viewModel.errorText ? root.viewModel.errorText : null
        onDismiss: root.viewModel.clearError()
    }
}
