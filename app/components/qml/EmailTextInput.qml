import QtQuick
import Vorla.DesignKit

// The e-mail field: the design kit's TextInput with the e-mail content type. With a focus
// binding (`hasFocusBinding`), the field's keyboard focus follows `isFocused` both ways
// (OptionalEmailFocus): true focuses it, and focusing or leaving it reports through
// `focusEdited`. Return runs `submit` whatever the text holds; the screen decides what that means.
// Inputs in order: text, placeholder, isDisabled, focus (hasFocusBinding, isFocused,
// focusEdited), leadingIcon, onSubmit (the signal `submit`).
// The keyboard given to it goes on into the field (a focus scope): it never rests on this item,
// which a reader heard as a nameless filler.
FocusScope {
    id: root

    property string text
    property string placeholder
    property bool isDisabled: false
    property bool hasFocusBinding: false
    property bool isFocused: false
    property var leadingIcon: null
    signal textEdited(string text)
    signal focusEdited(bool focused)
    signal submit()

    width: parent ? parent.width : implicitWidth
    implicitWidth: field.implicitWidth
    implicitHeight: field.implicitHeight

    OptionalEmailFocus {
        focus: true
        width: root.width
        implicitHeight: field.implicitHeight
        hasBinding: root.hasFocusBinding
        isFocused: root.isFocused
        onFocusEdited: focused => root.focusEdited(focused)

        TextInput {
            id: field
            objectName: "emailTextInputField"
            focus: true
            width: parent.width
            placeholder: root.placeholder
            text: root.text
            isDisabled: root.isDisabled
            textContentType: "emailAddress"
            leadingIcon: root.leadingIcon
            isSecure: false
            onTextEdited: edited => root.textEdited(edited)
            onSubmitted: root.submit()
        }
    }
}
