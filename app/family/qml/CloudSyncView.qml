import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Settings
import Vorla.Family

// The "Vodora & Devozovu" page of Settings (pushed): the sync status header, the PIN card while
// the PIN is not on, the family access request cards, the family section (with its host row
// when the sync state offers it) and the "Security" card (the PIN row while there is a status,
// "Devices", "Activity"), 28 apart. Its five view models are made with the page unless given;
// every action is one call (SecurityPages.call). It refreshes on three triggers: each time it
// appears (also back from a page pushed above it) and whenever "synced or hosted" turns true,
// the trusted devices and PIN status then the requests, invitations and members; when the
// application turns active again, the family's three only. It asks before cancelling an
// invite ("Cancel this invite?").
// Inputs: cloudSync, devices, requests, invitations, members (all optional).
Item {
    id: root
    objectName: "cloudSyncView"

    property CloudSyncViewModel cloudSync: null
    property TrustedDevicesViewModel devices: null
    property FamilyAccessRequestsViewModel requests: FamilyAccessRequestsViewModel {}
    property FamilyInvitationsViewModel invitations: FamilyInvitationsViewModel {}
    property FamilyMembersViewModel members: FamilyMembersViewModel {}

    readonly property var syncState: root.cloudSync ? root.cloudSync.uiState : ({})
    readonly property var security: root.devices
                                    ? SecurityPages.security(root.devices.uiState, root.devices.pinStatus, root.devices.changes)
                                    : SecurityPages.security({}, null, {})
    readonly property bool authenticating: root.devices !== null && root.devices.isAuthenticatingForPin
    readonly property bool syncedOrHosted: root.syncState.isCurrent === true || root.syncState.showsRunnerSettings === true
    readonly property bool confirmingCancel: root.invitations !== null && root.invitations.cancelConfirmationBinding
    readonly property int appPhase: MacAppPhase.phase
    // The first drawing is done (its view models are in place).
    property bool drawn: false
    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property color accent: DesignColors.asset("accent", root.scheme)
    readonly property real dividerInset: 36 * root.s + 26

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    Component.onCompleted: {
        if (!root.cloudSync)
            root.cloudSync = SettingsFlowScreens.cloudSyncViewModel(root)
        if (!root.devices)
            root.devices = SettingsFlowScreens.trustedDevicesViewModel(root)
        if (root.visible)
            SecurityPages.refreshAll()
        root.drawn = true
    }
    // Coming on screen after it was made hidden, and back from a page pushed above it.
    onVisibleChanged: {
        if (root.visible)
            SecurityPages.refreshAll()
    }
    // Its view models arriving during the first drawing change nothing here.
    onSyncedOrHostedChanged: {
        if (root.drawn && root.syncedOrHosted)
            SecurityPages.refreshAll()
    }
    onAppPhaseChanged: {
        if (root.appPhase === Environment.Active)
            SecurityPages.refreshFamily()
    }

    ModalFlowScaffold {
        anchors.fill: parent
        navigation: FlowChrome.pushed("Vodora & Devozovu")
        subtitle: null
        subtitleImage: null

        FlowForm {
            objectName: "cloudSyncForm"
            spacing: 28

            SyncStatusHeader {
                state: root.syncState
                onAction: SecurityPages.call("performPrimaryAction")
            }

            PinAttentionCard {
                visible: root.security.showsPinCard === true
                height: visible ? implicitHeight : 0
                state: root.security.pinState ?? "OFF"
                isAuthenticating: root.authenticating
                onSetPin: SecurityPages.call("changePin")
            }

            FamilyAccessRequestCards {
                viewModel: root.requests
            }

            FamilySection {
                members: root.members
                invitations: root.invitations
                showsHost: root.syncState.showsRunnerSettings === true
                onOpenHost: SecurityPages.call("openRunner")
            }

            Column {
                objectName: "securitySection"
                width: parent ? parent.width : 0
                spacing: 12

                SectionHeader {
                    width: parent.width
                    title: "Security"
                    titleFont: DesignKit.font("Figtree-SemiBold", 20 * root.s)
                    subtitleFont: DesignKit.font("Figtree-Regular", 15 * root.s)
                    topPadding: 12
                }

                // The rows' components read the page's ids (Qt 6.4's lint takes them for unqualified).
                // qmllint disable unqualified
                FamilyGlassCard {
                    objectName: "securityCard"
                    width: parent.width

                    SettingsRow {
                        objectName: "securityPinRow"
                        visible: root.security.showsPinRow === true
                        width: parent.width
                        enabled: !root.authenticating
                        title: "PIN"
                        subtitle: "Gets you back into your chats on a new device"
                        action: () => SecurityPages.call("changePin")
                        leading: Component { SettingsIconBadge { icon: "ic_key_round"; tint: root.accent } }
                        trailing: root.authenticating ? pinSpinner : pinAction
                    }
                    SettingsDivider {
                        visible: root.security.showsPinRow === true
                        inset: root.dividerInset
                    }
                    SettingsRow {
                        objectName: "securityDevicesRow"
                        width: parent.width
                        title: "Devices"
                        subtitle: root.security.devicesSummary
                        action: () => SecurityPages.call("openDevices")
                        leading: Component { SettingsIconBadge { icon: "ic_smartphone"; tint: root.accent } }
                        trailing: chevron
                    }
                    SettingsDivider { inset: root.dividerInset }
                    SettingsRow {
                        objectName: "securityActivityRow"
                        width: parent.width
                        title: "Activity"
                        subtitle: root.security.activitySummary
                        showsAttentionDot: root.security.showsActivityDot === true
                        action: () => SecurityPages.call("openActivity")
                        leading: Component { SettingsIconBadge { icon: "ic_history"; tint: root.accent } }
                        trailing: chevron
                    }
                }
            }
        }
    }

    Component {
        id: chevron
        SettingsChevron {}
    }
    Component {
        id: pinSpinner
        CircularProgressView {
            objectName: "securityPinSpinner"
            tintColor: root.accent
            isCompact: true
        }
    }
    Component {
        id: pinAction
        Row {
            spacing: 4
            Text {
                objectName: "securityPinAction"
                anchors.verticalCenter: parent.verticalCenter
                text: root.security.pinAction ?? ""
                textFormat: Text.PlainText
                font: DesignKit.font("Figtree-SemiBold", 17 * root.s)
                color: root.accent
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            SettingsChevron { anchors.verticalCenter: parent.verticalCenter }
        }
    }

    // qmllint enable unqualified

    ErrorAlert {
        objectName: "cancelInviteAlert"
        title: "Cancel this invite?"
        text: root.confirmingCancel ? root.invitations.cancelConfirmationMessage : null
        buttons: [{ title: "Cancel invite", role: "destructive" }, { title: "Keep", role: "cancel" }]
        onAction: index => SecurityPages.call(index === 0 ? "confirmCancel" : "keepInvite")
        onDismiss: if (root.invitations) root.invitations.cancelConfirmationBinding = false
    }
}
