import QtQuick
import Vorla.DesignKit
import Vorla.SignIn

// The name the assistant calls the user by, for its view model's variant (PreferredNameContent):
// typing and the buttons are single calls. A failure opens the "Error" alert with the shared
// view model's text verbatim; "OK" dismisses it and puts the focus back in the field.
// Inputs: viewModel.
Item {
    id: root
    objectName: "preferredNameView"

    required property PreferredNameViewModel viewModel

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    PreferredNameContent {
        id: content
        anchors.fill: parent
        isSignup: root.viewModel.isSignup
        name: root.viewModel.name
        isSaving: root.viewModel.isSaving
        onNameEdited: edited => root.viewModel.setName(edited)
        onSave: root.viewModel.save()
        onSkip: root.viewModel.skip()
    }

    ErrorAlert {
        objectName: "preferredNameAlert"
        title: "Error"
        text: root.viewModel.errorMessage
        onDismiss: {
            root.viewModel.dismissError()
            if (content.nameField)
                content.nameField.forceActiveFocus()
        }
    }
}
