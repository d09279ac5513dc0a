import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.SignIn

// The first sign-in screen: the address and "Send Link". Renders the shared sign-in state
// through its view model, sends each action as one call, and moves focus as the view model
// says. Failures show in the "Error" alert; closing it clears the error.
Item {
    id: root

    required property EmailAuthViewModel viewModel
    readonly property real s: MacTextSize.scale

    objectName: "emailAuthView"
    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    Component.onCompleted: root.viewModel.appear()
    Component.onDestruction: root.viewModel.disappear()

    HeroFlowScreen {
        id: hero
        anchors.fill: parent
        navigation: FlowChrome.inherited()
        headline: "Enter your email"
        headlineFont: DesignKit.font("Figtree-Bold", 32 * root.s)
        description: root.viewModel.subtitle
        descriptionFont: DesignKit.font("Figtree-Medium", 15.5 * root.s)
        descriptionTone: FlowChrome.Secondary
        maxContentWidth: 640
        scrollActions: false
        entry: FlowChrome.Field
        actions: Column {
            spacing: 12
            EmailTextInput {
                objectName: "emailAuthField"
                // Where a sheet gives the keyboard as the page shows (back to it, too), before the
                // view model's own half second is over.
                FocusChain.takesFirstFocus: true
                width: parent.width
                text: root.viewModel.email
                placeholder: "Email"
                leadingIcon: "ic_mail"
                isDisabled: root.viewModel.isSending
                hasFocusBinding: true
                isFocused: root.viewModel.isEmailFieldFocused
                onTextEdited: edited => root.viewModel.setEmail(edited)
                onFocusEdited: focused => root.viewModel.isEmailFieldFocused = focused
                onSubmit: root.viewModel.sendOTP()
            }
            ProminentButton {
                objectName: "emailAuthSend"
                width: parent.width
                title: "Send Link"
                isLoading: root.viewModel.isSending
                keepsKeyboard: true
                isDisabled: !root.viewModel.isEmailValid
                capsWidth: true
                onAction: root.viewModel.sendOTP()
            }
        }
    }

    // Closing it (OK, Return or Escape) asks the shared view model to clear the error.
    ErrorAlert {
        objectName: "emailAuthErrorAlert"
        title: "Error"
        text: root.viewModel.errorMessage
        onDismiss: root.viewModel.dismissError()
    }
}
