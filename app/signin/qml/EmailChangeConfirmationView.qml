import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.SignIn

// The second step of changing the account's address: "Change your email?", pushed without a
// title, naming the new address as the shared view model holds it, with "Change email" (its
// progress and disabled while saving, "Back" out of the way meanwhile). A failure opens "Couldn’t change email"; closing it in any
// way clears the error.
// Inputs: viewModel.
Item {
    id: root
    objectName: "emailChangeConfirmationView"

    required property EmailChangeConfirmationViewModel viewModel
    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    HeroFlowScreen {
        anchors.fill: parent
        navigation: FlowChrome.pushed(null)
        isWorking: root.viewModel.isSaving
        iconName: "ic_mail"
        iconBoxSize: 64
        iconSize: 32
        iconTint: DesignColors.asset("accent", root.scheme)
        headline: "Change your email?"
        headlineFont: DesignKit.font("Figtree-Bold", 32 * root.s)
        description: "We’ll send a 6-digit code to"
        descriptionFont: DesignKit.font("Figtree-Medium", 15.5 * root.s)
        descriptionTone: FlowChrome.Secondary
        maxContentWidth: 640
        scrollActions: false
        errorMessage: null
        mainContent: Column {
            spacing: 8
            Text {
                objectName: "emailChangeConfirmationAddress"
                width: parent.width
                text: root.viewModel.email
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WrapAnywhere
                font: DesignKit.font("Figtree-Bold", 17 * root.s)
                color: DesignColors.asset("primaryTextColor", root.scheme)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                width: parent.width
                text: DesignKit.localized("Your email won’t change until you verify it.")
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font: DesignKit.font("Figtree-Regular", 17 * root.s)
                color: DesignColors.asset("secondaryTextColor", root.scheme)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        actions: ProminentButton {
            objectName: "emailChangeConfirmButton"
            title: "Change email"
            isLoading: root.viewModel.isSaving
            keepsKeyboard: true
            isDisabled: root.viewModel.isSaving
            capsWidth: true
            onAction: root.viewModel.confirmEmailChange()
        }
    }

    ErrorAlert {
        objectName: "emailChangeErrorAlert"
        title: DesignKit.localized("Couldn’t change email")
        text: root.viewModel.errorMessage
        onDismiss: root.viewModel.dismissError()
    }
}
