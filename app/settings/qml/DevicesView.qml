import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Settings

// The devices page (pushed, "Devices") over a trusted devices view model (made with the page
// unless given). By the state: the full spinner while loading; "Devices unavailable" with
// "Retry" (refresh, then the PIN status) on a failed load; else "Trusted devices" over the card
// of SecurityPages.devices' rows (this device first; each with its badge, subtitle and the
// removal's spinner or its options menu, disabled while busy; a secondary click opens the same
// options, none while busy) and, from two devices on, "Sign out other devices" (disabled while
// busy). The page holds only the device whose removal awaits confirmation and the sign-out
// confirmation's flag; the shared core does the rest. Three alerts: the removal, the sign-out
// and the shared view model's error. It never reloads by itself.
// Inputs: viewModel.
Item {
    id: root
    objectName: "devicesView"

    property TrustedDevicesViewModel viewModel: null
    // The device whose removal awaits confirmation ({deviceId, shortName}), and the sign-out
    // confirmation's flag.
    property var deviceToRemove: null
    property bool isConfirmingSignOutOthers: false

    readonly property var page: SecurityPages.devices(root.viewModel ? root.viewModel.uiState : ({}))
    readonly property var rows: root.page.rows ?? []
    readonly property bool busy: root.page.busy === true
    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property color errorTint: DesignColors.asset("errorColor", root.scheme)

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    Component.onCompleted: {
        if (!root.viewModel)
            root.viewModel = SettingsFlowScreens.trustedDevicesViewModel(root)
    }

    ModalFlowScaffold {
        anchors.fill: parent
        navigation: FlowChrome.pushed("Devices")
        subtitle: null
        subtitleImage: null

        FlowForm {
            objectName: "devicesForm"
            spacing: 28

            Item {
                objectName: "devicesLoading"
                visible: root.page.kind === "Loading"
                width: parent ? parent.width : 0
                height: visible ? loading.implicitHeight + 40 : 0
                CircularProgressView {
                    id: loading
                    y: 40
                    width: parent.width
                    tintColor: DesignColors.asset("accent", root.scheme)
                }
            }

            SettingsCardGroup {
                objectName: "devicesUnavailable"
                visible: root.page.kind === "Error"
                SettingsCard {
                    objectName: "devicesRetry"
                    title: "Devices unavailable"
                    subtitle: root.page.message ?? null
                    trailingText: "Retry"
                    action: () => {
                        SecurityPages.call("refreshDevices")
                        SecurityPages.call("refreshPinStatus")
                    }
                }
            }

            Column {
                objectName: "devicesSection"
                visible: root.page.kind === "Content"
                width: parent ? parent.width : 0
                spacing: 12

                SectionHeader {
                    width: parent.width
                    title: "Trusted devices"
                    subtitle: "These devices can open your chats. Remove any you no longer use."
                    titleFont: DesignKit.font("Figtree-SemiBold", 20 * root.s)
                    subtitleFont: DesignKit.font("Figtree-Regular", 15 * root.s)
                    topPadding: 12
                }

                SettingsCardGroup {
                    objectName: "devicesCard"
                    // The delegates read the page's ids (Qt 6.4's lint takes them for unqualified).
                    // qmllint disable unqualified
                    Repeater {
                        model: root.rows
                        delegate: Column {
                            id: cell
                            required property var modelData
                            required property int index
                            objectName: "deviceRow_" + cell.modelData.deviceId
                            width: parent ? parent.width : 0

                            SettingsDivider {
                                visible: cell.index > 0
                                inset: 36 * root.s + 26
                            }
                            Item {
                                width: cell.width
                                height: line.implicitHeight

                                RowOption {
                                    id: removeOption
                                    title: "Remove device"
                                    icon: "ic_trash_2"
                                    isDestructive: true
                                    onAction: root.deviceToRemove = { deviceId: cell.modelData.deviceId,
                                                                      shortName: cell.modelData.shortName }
                                }
                                SettingsRow {
                                    id: line
                                    width: parent.width
                                    title: cell.modelData.shortName
                                    subtitle: cell.modelData.subtitle
                                    titleColor: DesignColors.asset("primaryTextColor", root.scheme)
                                    leading: Component {
                                        SettingsIconBadge {
                                            icon: cell.modelData.icon
                                            tint: DesignColors.asset(cell.modelData.tint, root.scheme)
                                        }
                                    }
                                    trailing: cell.modelData.accessory === "spinner" ? spinner
                                            : cell.modelData.accessory === "menu" ? menu : null
                                }
                                Component {
                                    id: spinner
                                    CircularProgressView {
                                        objectName: "deviceRemoving"
                                        tintColor: root.errorTint
                                        isCompact: true
                                    }
                                }
                                Component {
                                    id: menu
                                    RowOptionsMenu {
                                        objectName: "deviceOptions"
                                        accessibilityLabel: cell.modelData.optionsLabel
                                        options: [removeOption]
                                        isDisabled: root.busy
                                    }
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    acceptedButtons: Qt.RightButton
                                    onClicked: mouse => contextMenu.popup(parent, mouse.x, mouse.y)
                                }
                                Menu {
                                    id: contextMenu
                                    objectName: "deviceContextMenu"
                                    RowOptionItems {
                                        options: cell.modelData.offersRemoval && !root.busy ? [removeOption] : []
                                    }
                                }
                            }
                        }
                    }
                    // qmllint enable unqualified
                }
            }

            // The row's components read the page's ids (Qt 6.4's lint takes them for unqualified).
            // qmllint disable unqualified
            SettingsCardGroup {
                objectName: "devicesSignOutCard"
                visible: root.page.kind === "Content" && root.page.showsSignOut === true
                SettingsRow {
                    objectName: "devicesSignOutOthers"
                    width: parent.width
                    enabled: root.page.signOutDisabled !== true
                    title: "Sign out other devices"
                    titleColor: root.errorTint
                    action: () => root.isConfirmingSignOutOthers = true
                    leading: Component { SettingsIconBadge { icon: "ic_log_out"; tint: root.errorTint } }
                    trailing: root.page.isSigningOutOthers === true ? signingOut : null
                }
            }
        }
    }

    Component {
        id: signingOut
        CircularProgressView {
            objectName: "devicesSigningOut"
            tintColor: root.errorTint
            isCompact: true
        }
    }
    // qmllint enable unqualified

    ErrorAlert {
        objectName: "devicesRemoveAlert"
        title: SecurityPages.removeTitle(root.deviceToRemove ? root.deviceToRemove.shortName : null)
        text: root.deviceToRemove ? "It will lose access to your chats and must be approved again to sync." : null
        buttons: [{ title: "Remove device", role: "destructive" }, { title: "Cancel", role: "cancel" }]
        onAction: index => {
            if (index === 0 && root.deviceToRemove)
                SecurityPages.call("revoke", root.deviceToRemove.deviceId)
        }
        onDismiss: root.deviceToRemove = null
    }
    ErrorAlert {
        objectName: "devicesSignOutAlert"
        title: "Sign out every other device?"
        text: root.isConfirmingSignOutOthers ? "Each device will need to sign in and be trusted again." : null
        buttons: [{ title: "Sign out other devices", role: "destructive" }, { title: "Cancel", role: "cancel" }]
        onAction: index => {
            if (index === 0)
                SecurityPages.call("signOutOtherDevices")
        }
        onDismiss: root.isConfirmingSignOutOthers = false
    }
    ErrorAlert {
        objectName: "devicesErrorAlert"
        title: "Devices couldn’t be updated"
        text: root.viewModel && root.viewModel.isShowingError ? (root.viewModel.errorMessage ?? "") : null
        buttons: [{ title: "OK", role: "cancel" }]
        onAction: SecurityPages.call("dismissError")
        onDismiss: if (root.viewModel) root.viewModel.isShowingError = false
    }
}
