import QtQuick
import QtQuick.Controls
import Vorla.DesignKit
import Vorla.RootFlow
import Vorla.RootFlow.Model
import Vorla.Settings

// The root flow's sheets over the main window's content, in this order: onboarding, legal
// update, forced update, sign-in, settings, connectors, agents (one per flag of the root view
// model, up while its flag is), then the join-a-family sheet and the notification-permission
// sheet. Onboarding, the legal and forced updates, sign-in and joining a family close only
// through their flags; Escape closes settings (unless its flow blocks it), connectors and agents,
// and the root coordinator is told. The join sheet is hidden while onboarding is requested; the
// permission sheet while the view model loads, closes a sheet or requests any flow sheet.
// Escape closes the permission sheet as a skip, except while an answer is handled.
Item {
    id: root

    required property RootViewModel viewModel
    property JoinInvitationViewModel joinInvitation: null
    property PushPermissionViewModel pushPermission: null

    readonly property bool joinPresented: {
        if (!root.joinInvitation)
            return false
        const covered = root.viewModel.showOnboardingFlow
        void root.joinInvitation.presentsFlow
        return root.joinInvitation.presentationBinding(covered).value
    }
    readonly property bool permissionPresented: {
        if (!root.pushPermission)
            return false
        const covered = root.viewModel.isLoading || root.viewModel.isAwaitingFlowDismissal
                        || root.viewModel.presentedFlowStep !== ""
        void root.pushPermission.presented
        return root.pushPermission.presentationBinding(covered).value
    }

    // A sheet opened and closed by a presentation value (not a binding on `visible`, which a
    // close would break).
    function follow(sheet, presented) {
        if (presented)
            sheet.open()
        else
            sheet.close()
    }
    onJoinPresentedChanged: root.follow(joinSheet, root.joinPresented)
    onPermissionPresentedChanged: root.follow(permissionSheet, root.permissionPresented)
    Component.onCompleted: {
        root.follow(joinSheet, root.joinPresented)
        root.follow(permissionSheet, root.permissionPresented)
    }

    RootFlowSheet {
        objectName: "onboardingSheet"
        viewModel: root.viewModel
        step: "ONBOARDING_FLOW"
        flag: "showOnboardingFlow"
        keepsActionsAtFoot: true
        onAppearing: RootFlowLog.onboardingShown()
        contentSource: "ComposedFlowView.qml"
        contentProperties: ({ host: "ONBOARDING_FLOW" })
    }
    RootFlowSheet {
        objectName: "legalUpdateSheet"
        viewModel: root.viewModel
        step: "LEGAL_UPDATE"
        flag: "showLegalUpdate"
        keepsActionsAtFoot: true
        content: Component { SoftenScrollEdges { Loader { anchors.fill: parent; source: "LegalUpdateView.qml" } } }
    }
    RootFlowSheet {
        objectName: "appUpdateSheet"
        viewModel: root.viewModel
        step: "APP_UPDATE"
        flag: "showAppUpdate"
        keepsActionsAtFoot: true
        content: Component { SoftenScrollEdges { Loader { anchors.fill: parent; source: "AppUpdateView.qml" } } }
    }
    RootFlowSheet {
        objectName: "loginSheet"
        viewModel: root.viewModel
        step: "LOGIN_FLOW"
        flag: "showLoginFlow"
        keepsActionsAtFoot: true
        contentSource: "ComposedFlowView.qml"
        contentProperties: ({ host: "LOGIN_FLOW" })
    }
    RootFlowSheet {
        objectName: "settingsSheet"
        viewModel: root.viewModel
        step: "SETTINGS_FLOW"
        flag: "showSettingsFlow"
        allowsDismissal: true
        sheetHeight: 680
        contentSource: "ComposedFlowView.qml"
        contentProperties: ({ host: "SETTINGS_FLOW" })
    }
    RootFlowSheet {
        objectName: "connectorsSheet"
        viewModel: root.viewModel
        step: "CONNECTORS_FLOW"
        flag: "isShowingConnectors"
        allowsDismissal: true
        sheetWidth: 900
        sheetHeight: 680
        minWidth: 760
        contentSource: "../Connectors/qml/ConnectorsView.qml"
    }
    RootFlowSheet {
        objectName: "agentsSheet"
        viewModel: root.viewModel
        step: "AGENTS_FLOW"
        flag: "isShowingAgents"
        allowsDismissal: true
        sheetWidth: 900
        sheetHeight: 680
        minWidth: 760
        contentSource: "../Agents/AgentsView.qml"
    }

    // Joining a family: only its flow closes it.
    Popup {
        id: joinSheet
        objectName: "joinSheet"
        // Named for assistive technologies after the page it shows.
        SheetAccessibleName { popup: joinSheet }
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        padding: 0
        closePolicy: Popup.NoAutoClose
        contentItem: MacFlowSheet { // qmllint disable deferred-property-id
            sheetWidth: 520
            sheetHeight: 620
            minWidth: 520
            keepsActionsAtFoot: true
            FillsSheetBackground {
                Loader {
                    id: joinContent
                    anchors.fill: parent
                    active: joinSheet.visible
                    // Read from its file when the sheet first shows.
                    Component.onCompleted: joinContent.setSource("../Family/JoinInvitationFlowView.qml",
                                                                 { joinInvitation: Qt.binding(() => root.joinInvitation) })
                }
            }
        }
    }

    // The notification permission, at its own size; Escape answers "Not now".
    Popup {
        id: permissionSheet
        objectName: "permissionSheet"
        // Named for assistive technologies after the page it shows.
        SheetAccessibleName { popup: permissionSheet }
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        padding: 0
        // No dismissal while an answer is handled.
        closePolicy: root.pushPermission && root.pushPermission.isRequesting ? Popup.NoAutoClose : Popup.CloseOnEscape
        onClosed: {
            if (root.pushPermission)
                root.pushPermission.presentationBinding(root.pushPermission.isCovered).set(false)
        }
        contentItem: Loader { // qmllint disable deferred-property-id
            id: permissionContent
            active: permissionSheet.visible
            // Read from its file when the sheet first shows.
            Component.onCompleted: permissionContent.setSource("../Settings/PushPermissionView.qml",
                                                               { viewModel: Qt.binding(() => root.pushPermission) })
        }
    }
}
