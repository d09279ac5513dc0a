import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Settings

// The first page of the settings sheet: the account card (by the account state: loading, the
// five rows of a signed-in account, the error with "Retry", the pending deletion, or no rows),
// the notifications card while there is a setting, the section for this computer, the help
// card, the debug cards and the version line while there is a version. Every row is one call on
// the view model (a row that opens a page or a sheet leaves the keyboard to it on a click); the
// page itself keeps only the feedback sheet's flag, the "No email app is set up" alert's flag and
// a cloud sync view model of its own (made with the page unless given). It refreshes the
// notification setting when it appears and whenever the application becomes active again while
// it is shown.
// Inputs in order: viewModel, cloudSyncViewModel.
Item {
    id: root
    objectName: "settingsMainView"

    required property SettingsMainViewModel viewModel

    property bool showFeedback: false
    property bool showNoMailApp: false

    // Made with the page unless given (a gallery's); null without a shared core.
    property CloudSyncViewModel cloudSyncViewModel: null
    readonly property var cloudSync: root.cloudSyncViewModel ? root.cloudSyncViewModel.uiState : ({})
    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property int appPhase: MacAppPhase.phase
    readonly property color accent: DesignColors.asset("accent", root.scheme)
    readonly property color errorTint: DesignColors.asset("errorColor", root.scheme)
    readonly property bool isSignedIn: root.viewModel.accountEmail !== null && root.viewModel.accountEmail !== undefined
    readonly property bool hasAccountError: root.viewModel.accountErrorMessage !== null
                                            && root.viewModel.accountErrorMessage !== undefined
    readonly property var notificationSetting: root.viewModel.pushNotificationSetting
    readonly property bool hasNotificationSetting: root.notificationSetting !== null && root.notificationSetting !== undefined
    readonly property bool syncNeedsAttention: root.cloudSyncViewModel !== null && root.cloudSyncViewModel.requiresAttention
    readonly property string cloudBadge: SettingsFlowScreens.cloudSyncBadge(root.cloudSync)
    readonly property real accountDividerInset: 36 * root.s + 26

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    Component.onCompleted: {
        if (!root.cloudSyncViewModel)
            root.cloudSyncViewModel = SettingsFlowScreens.cloudSyncViewModel(root)
        root.viewModel.refreshNotifications()
    }
    onShowFeedbackChanged: {
        if (root.showFeedback)
            feedback.open()
        else
            feedback.close()
    }
    onAppPhaseChanged: {
        if (root.appPhase === Environment.Active)
            root.viewModel.refreshNotifications()
    }

    ModalFlowScaffold {
        anchors.fill: parent
        navigation: FlowChrome.modalRoot("Settings", "Close settings", () => root.viewModel.dismiss())
        subtitle: null
        subtitleImage: null

        FlowForm {
            objectName: "settingsMainForm"
            spacing: 16

            SettingsSection {
                objectName: "settingsAccountSection"
                title: "Account"

                SettingsCardGroup {
                    objectName: "settingsAccountCard"

                    SettingsCard {
                        objectName: "settingsAccountLoadingRow"
                        visible: root.viewModel.isAccountLoading
                        title: "Loading account…"
                        subtitle: "Checking your saved sign-in"
                    }

                    SettingsCard {
                        objectName: "settingsEmailRow"
                        visible: root.isSignedIn
                        title: root.isSignedIn ? root.viewModel.accountEmail : ""
                        singleLineTitle: true
                        subtitle: "Email"
                        leadingBadge: "ic_mail"
                        leadingBadgeTint: root.accent
                        trailingText: "Change"
                        showsChevron: true
                        action: () => root.viewModel.editEmail()
                        takesKeyboardOnClick: false
                    }
                    SettingsDivider { visible: root.isSignedIn; inset: root.accountDividerInset }
                    SettingsCard {
                        objectName: "settingsPreferredNameRow"
                        visible: root.isSignedIn
                        title: root.viewModel.accountPreferredName !== null && root.viewModel.accountPreferredName !== undefined
                               ? root.viewModel.accountPreferredName : "Add a preferred name"
                        subtitle: "Preferred name"
                        leadingBadge: "ic_user"
                        leadingBadgeTint: root.accent
                        trailingText: "Change"
                        showsChevron: true
                        action: () => root.viewModel.editPreferredName()
                        takesKeyboardOnClick: false
                    }
                    SettingsDivider { visible: root.isSignedIn; inset: root.accountDividerInset }
                    SettingsCard {
                        objectName: "settingsCloudSyncRow"
                        visible: root.isSignedIn
                        title: "Vodora & Devozovu"
                        subtitle: root.cloudSync.title !== undefined ? root.cloudSync.title : null
                        leadingBadge: root.cloudBadge
                        leadingBadgeTint: root.syncNeedsAttention ? root.errorTint : root.accent
                        showsAttentionDot: root.syncNeedsAttention
                        showsChevron: true
                        action: () => root.viewModel.cloudSync()
                        takesKeyboardOnClick: false
                    }
                    SettingsDivider { visible: root.isSignedIn; inset: root.accountDividerInset }
                    SettingsCard {
                        objectName: "settingsSignOutRow"
                        visible: root.isSignedIn
                        title: "Sign out"
                        subtitle: "Removes trusted access and synced history from this device."
                        leadingBadge: "ic_log_out"
                        leadingBadgeTint: DesignColors.asset("secondaryTextColor", root.scheme)
                        showsChevron: true
                        action: () => root.viewModel.signOut()
                        takesKeyboardOnClick: false
                    }
                    SettingsDivider { visible: root.isSignedIn; inset: root.accountDividerInset }
                    SettingsCard {
                        objectName: "settingsDeleteAccountRow"
                        visible: root.isSignedIn
                        title: "Delete account"
                        subtitle: "Permanently delete your account and synced content."
                        leadingBadge: "ic_trash_2"
                        leadingBadgeTint: root.errorTint
                        showsChevron: true
                        action: () => root.viewModel.deleteAccount()
                        takesKeyboardOnClick: false
                    }

                    SettingsCard {
                        objectName: "settingsAccountErrorRow"
                        visible: !root.viewModel.isAccountLoading && !root.isSignedIn && root.hasAccountError
                        title: "Account unavailable"
                        subtitle: root.hasAccountError ? root.viewModel.accountErrorMessage : null
                        trailingText: "Retry"
                        action: () => root.viewModel.retryAuth()
                    }

                    SettingsCard {
                        objectName: "settingsFinishDeletionRow"
                        visible: root.viewModel.isAccountPendingDeletion
                        title: "Finish account deletion"
                        subtitle: "Check deletion status and finish removing local account data."
                        showsChevron: true
                        action: () => root.viewModel.deleteAccount()
                        takesKeyboardOnClick: false
                    }
                }
            }

            SettingsSection {
                objectName: "settingsNotificationsSection"
                visible: root.hasNotificationSetting
                title: "Notifications"

                SettingsCardGroup {
                    SettingsCard {
                        objectName: "settingsPushNotificationsRow"
                        title: "Push notifications"
                        subtitle: "When Vorla has something you should know"
                        leadingBadge: "ic_bell"
                        leadingBadgeTint: root.accent
                        trailingText: root.notificationSetting === "ON" ? DesignKit.localized("On")
                                      : root.notificationSetting === "OFF" ? DesignKit.localized("Off")
                                      : DesignKit.localized("Not set")
                        showsChevron: true
                        action: () => root.viewModel.onNotificationsTapped()
                        takesKeyboardOnClick: false
                    }
                }
            }

            MacSettingsSection {}

            SettingsSection {
                objectName: "settingsHelpSection"
                title: "Help"

                SettingsCardGroup {
                    objectName: "settingsHelpCard"

                    SettingsCard {
                        objectName: "settingsSendFeedbackRow"
                        title: "Send feedback"
                        subtitle: "Report a bug or share an idea. Files a ticket with our team."
                        showsChevron: true
                        action: () => root.showFeedback = true
                        takesKeyboardOnClick: false
                    }
                    SettingsDivider { inset: 14 }
                    SettingsCard {
                        objectName: "settingsContactSupportRow"
                        title: "Contact support"
                        subtitle: "Email our team about your account, subscription or a refund."
                        showsChevron: true
                        action: () => {
                            if (!SettingsFlowScreens.openSupportMail(root.viewModel.supportEmailUri(), root))
                                root.showNoMailApp = true
                        }
                    }
                    SettingsDivider { inset: 14 }
                    SettingsCard {
                        objectName: "settingsLegalRow"
                        title: "Legal"
                        subtitle: "Privacy Policy and Terms of Service."
                        showsChevron: true
                        action: () => root.viewModel.legal()
                        takesKeyboardOnClick: false
                    }
                }
            }

            SettingsSection {
                objectName: "settingsDebugSection"
                title: "Debug"

                RoundedCard {
                    cornerRadius: 16
                    width: parent.width
                    height: statsToggle.implicitHeight

                    VorlaToggle {
                        id: statsToggle
                        objectName: "settingsInferenceStatsToggle"
                        width: parent.width
                        title: "Inference stats"
                        subtitle: "Show last-reply inference speed in the chat action bar. Applies immediately."
                        isOn: root.viewModel.showInferenceStats
                        onToggled: isOn => root.viewModel.setShowInferenceStats(isOn)
                    }
                }

                SettingsCardGroup {
                    SettingsCard {
                        objectName: "settingsResetOnboardingRow"
                        title: "Reset Onboarding"
                        subtitle: "Replays onboarding from the start"
                        trailingText: "Reset"
                        action: () => root.viewModel.resetOnboarding()
                    }
                }
            }

            Text {
                objectName: "settingsVersionLine"
                visible: root.viewModel.versionString.length > 0
                width: parent.width
                text: root.viewModel.versionString
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font: DesignKit.font("Figtree-Regular", 13 * root.s)
                color: DesignColors.asset("secondaryTextColor", root.scheme)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    // The general feedback form, over the page while asked for; closing it clears the flag.
    QtObject {
        id: feedbackPresenter
        function dismiss() { root.showFeedback = false }
    }
    Popup {
        id: feedback
        objectName: "settingsFeedbackSheet"
        // Named for assistive technologies after the page it shows.
        SheetAccessibleName { popup: feedback }
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        padding: 0
        closePolicy: Popup.CloseOnEscape
        onClosed: root.showFeedback = false
        background: Rectangle {
            radius: 16
            color: DesignColors.asset("backgroundColor", root.scheme)
            border.width: 0.5
            border.color: DesignColors.asset("borderColorSubtle", root.scheme)
        }

        contentItem: Item { // qmllint disable deferred-property-id
            id: feedbackHolder
            implicitWidth: feedbackForm.implicitWidth
            implicitHeight: feedbackForm.implicitHeight
            Component.onCompleted: feedbackHolder.Environment.named.dismiss = feedbackPresenter

            // The chat module's form, found at run time: no conversation, no reply to report.
            Loader {
                id: feedbackForm
                objectName: "settingsFeedbackForm"
                active: root.showFeedback
                source: "qrc:/Vorla/Chat/FeedbackSheet.qml"
            }
        }
    }

    ErrorAlert {
        objectName: "noMailAppAlert"
        title: DesignKit.localized("No email app is set up")
        text: root.showNoMailApp ? DesignKit.localized("Write to %1.").arg(root.viewModel.supportEmailAddress()) : null
        buttons: [
            { title: DesignKit.localized("Copy address"), role: "default" },
            { title: DesignKit.localized("OK"), role: "cancel" }
        ]
        onAction: index => {
            if (index === 0)
                SettingsFlowScreens.copyText(root.viewModel.supportEmailAddress())
        }
        onDismiss: root.showNoMailApp = false
    }
}
