import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Settings

// The account deletion page: "Delete your account?", pushed without a title, with "Check
// deletion status" while a deletion is pending, the acknowledgement (it shows the shared state
// only) and "Delete account", enabled only while acknowledged and not busy; "Back" is out of the way while busy. A failure opens
// "Couldn’t finish account deletion"; closing it clears the error.
// Inputs: viewModel.
Item {
    id: root
    objectName: "deleteAccountView"

    required property DeleteAccountViewModel viewModel
    readonly property real s: MacTextSize.scale
    readonly property color errorTint: DesignColors.asset("errorColor", Environment.colorScheme)

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    HeroFlowScreen {
        anchors.fill: parent
        navigation: FlowChrome.pushed(null)
        isWorking: root.viewModel.isBusy
        iconName: "ic_trash_2"
        iconBoxSize: 64
        iconSize: 32
        iconTint: root.errorTint
        headline: "Delete your account?"
        headlineFont: DesignKit.font("Figtree-Bold", 32 * root.s)
        description: "Your account and synced chats will be permanently deleted. This can’t be undone."
        descriptionFont: DesignKit.font("Figtree-Medium", 15.5 * root.s)
        descriptionTone: FlowChrome.Secondary
        maxContentWidth: 640
        scrollActions: false
        errorMessage: null
        actions: Column {
            spacing: 12
            TextButton {
                objectName: "deleteAccountCheckStatusButton"
                visible: root.viewModel.hasPendingDeletion
                width: parent.width
                title: "Check deletion status"
                keepsKeyboard: true
                isDisabled: root.viewModel.isBusy
                font: DesignKit.font("Figtree-SemiBold", 20 * root.s)
                onAction: root.viewModel.retryDeletion()
            }
            FlowAcknowledgment {
                objectName: "deleteAccountAcknowledgment"
                width: parent.width
                label: "I understand this permanently deletes my account and synced data."
                isOn: root.viewModel.acknowledged
                isDisabled: root.viewModel.isBusy
                tint: root.errorTint
                isDestructive: true
                onChange: isOn => root.viewModel.setAcknowledged(isOn)
            }
            ProminentButton {
                objectName: "deleteAccountButton"
                width: parent.width
                title: "Delete account"
                isLoading: root.viewModel.isBusy
                keepsKeyboard: true
                isDisabled: !(root.viewModel.acknowledged && !root.viewModel.isBusy)
                isDestructive: true
                capsWidth: true
                onAction: root.viewModel.beginDeletion()
            }
        }
    }

    // It fades out, its message as it was while it goes.
    ErrorAlert {
        id: alert
        objectName: "deleteAccountErrorAlert"
        title: "Couldn’t finish account deletion"
        text: root.viewModel.errorMessage
        onDismiss: root.viewModel.dismissError()
        exit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 150 }
        }
    }
}
