import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Settings

// The sign-out confirmation: "Sign out of Vorla?", pushed without a title, with "Sign out" (its
// progress while signing out) and "Cancel", both disabled while signing out, and "Back" out of
// the way meanwhile. As every alert of
// ours, it is read as a dialog named by its question and described by its message, and the safe
// "Cancel" takes the keyboard first. A failure opens "Couldn’t sign out" with the shared view
// model's message; closing it clears the error.
// Inputs: viewModel.
Item {
    id: root
    objectName: "signOutView"

    required property SignOutViewModel viewModel
    readonly property real s: MacTextSize.scale

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    HeroFlowScreen {
        anchors.fill: parent
        navigation: FlowChrome.pushed(null)
        isWorking: root.viewModel.isSigningOut
        iconName: "ic_log_out"
        iconBoxSize: 64
        iconSize: 32
        iconTint: DesignColors.asset("accent", Environment.colorScheme)
        headline: "Sign out of Vorla?"
        headlineFont: DesignKit.font("Figtree-Bold", 32 * root.s)
        description: "This removes synced chats and trusted access from this device."
        // The sheet's dialog takes the page's description (SheetAccessibleName).
        Accessible.description: description
        descriptionFont: DesignKit.font("Figtree-Medium", 15.5 * root.s)
        descriptionTone: FlowChrome.Secondary
        maxContentWidth: 640
        scrollActions: false
        errorMessage: null
        actions: Column {
            spacing: 12
            ProminentButton {
                objectName: "signOutConfirmButton"
                width: parent.width
                title: "Sign out"
                isLoading: root.viewModel.isSigningOut
                keepsKeyboard: true
                isDisabled: root.viewModel.isSigningOut
                capsWidth: true
                onAction: root.viewModel.confirmSignOut()
            }
            TextButton {
                objectName: "signOutCancelButton"
                width: parent.width
                FocusChain.takesFirstFocus: true
                title: "Cancel"
                isDisabled: root.viewModel.isSigningOut
                font: DesignKit.font("Figtree-SemiBold", 20 * root.s)
                onAction: root.viewModel.cancel()
            }
        }
    }

    ErrorAlert {
        objectName: "signOutErrorAlert"
        title: "Couldn’t sign out"
        text: root.viewModel.errorMessage
        onDismiss: root.viewModel.dismissError()
    }
}
