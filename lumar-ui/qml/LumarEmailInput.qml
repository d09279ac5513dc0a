import QtQuick
import LumarUI

// The kit's field for an e-mail address: a LumarTextInput with the "ic_mail" icon, the e-mail
// content type and never secure. Qt has no autofill: the content type gives the input method
// e-mail characters and no prediction, which also keeps the address from being corrected.
// Without a label it is labelled with the kit's "Email", looked up once when made; a given
// label is shown as it is. `submitted` follows each Return or Enter in the field.
// Inputs in order: text (with textEdited out), label, isDisabled, submitted.
FocusScope {
    id: root

    property string text
    property string label: Lumar.text("Email")
    property bool isDisabled: false
    signal textEdited(string text)
    signal submitted()

    width: parent ? parent.width : implicitWidth
    implicitWidth: input.implicitWidth
    implicitHeight: input.implicitHeight

    LumarTextInput {
        id: input
        objectName: "emailInput"
        width: root.width
        focus: true
        label: root.label
        text: root.text
        icon: "ic_mail"
        isDisabled: root.isDisabled
        isSecure: false
        contentType: LumarTextInputContentType.EmailAddress
        onTextEdited: (text) => root.textEdited(text)
        onSubmitted: root.submitted()
    }
}
