import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.SignIn

// The first step of changing the account's address: "Edit Email", pushed, with the address field
// (prefilled by the shared view model; each edit goes to it) and "Update", enabled while the
// address is valid and new and nothing is saving. Return continues by the same rule. The field
// takes the focus 0.5 s after the screen appears unless it went first. A failure opens "Error";
// its "OK" clears the error and gives the field the focus again, and the closing clears it too.
// Inputs: viewModel.
Item {
    id: root
    objectName: "editEmailView"

    required property EditEmailViewModel viewModel
    readonly property real s: MacTextSize.scale

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    Component.onCompleted: root.viewModel.appear()
    Component.onDestruction: root.viewModel.disappear()

    ModalFlowScaffold {
        anchors.fill: parent
        navigation: FlowChrome.pushed("Edit Email")
        subtitle: null
        subtitleImage: null

        FlowForm {
            objectName: "editEmailForm"
            spacing: 16

            EmailTextInput {
                objectName: "editEmailField"
                // Where a sheet gives the keyboard as the page shows (back to it, too), before the
                // view model's own half second is over.
                FocusChain.takesFirstFocus: true
                width: parent.width
                text: root.viewModel.email
                placeholder: "Email"
                leadingIcon: "ic_mail"
                isDisabled: root.viewModel.isSaving
                hasFocusBinding: true
                isFocused: root.viewModel.isEmailFieldFocused
                onTextEdited: edited => root.viewModel.email = edited
                onFocusEdited: focused => root.viewModel.isEmailFieldFocused = focused
                onSubmit: root.viewModel.submit()
            }
            ProminentButton {
                objectName: "editEmailUpdateButton"
                width: parent.width
                title: "Update"
                isLoading: root.viewModel.isSaving
                isDisabled: root.viewModel.isSaving || !root.viewModel.isEmailValid
                capsWidth: true
                onAction: root.viewModel.update()
            }
        }
    }

    ErrorAlert {
        objectName: "editEmailErrorAlert"
        title: DesignKit.localized("Error")
        text: root.viewModel.errorMessage
        buttons: [{ title: DesignKit.localized("OK"), role: "cancel" }]
        onAction: root.viewModel.acknowledgeError()
        onDismiss: root.viewModel.dismissError()
    }
}
