import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit

// The application's single-line text input: the kit's LumarTextInput under a copy of the theme
// (for that input only) with Figtree Regular 17 × s text, `medium` 8, `page` 8, radius 10 and a
// minimum height of 34. `textContentType` is the platform's autofill hint as text ("username",
// "password", "newPassword", "emailAddress" have kit counterparts; any other, such as
// "oneTimeCode", and none give the kit none). Qt has no autofill: the hint does nothing more.
// The text is the caller's: `text` in, every user edit out through `textEdited`. Each change of
// `selectAllRequest` selects the whole text. Assistive technologies read it as `accessibleName`,
// the label it stands under (none: the caller's `Accessible.name`, else the placeholder), on the
// field itself: this item is none of a reader's own (a reader met it as a filler holding the
// field's name).
// Inputs in order: placeholder, text, isDisabled, textContentType, leadingIcon, isSecure;
// accessibleName.
FocusScope {
    id: root

    property string placeholder
    property string text
    property bool isDisabled: false
    property var textContentType: null
    property var leadingIcon: null
    property bool isSecure: false
    property string accessibleName: root.Accessible.name !== "" ? root.Accessible.name : root.placeholder
    signal textEdited(string text)
    signal submitted()

    readonly property lumarTheme theme: Lumar.resolve(Environment.theme)
    property int selectAllRequest: 0

    Accessible.ignored: true
    width: parent ? parent.width : implicitWidth
    implicitWidth: kitInput.implicitWidth
    implicitHeight: kitInput.implicitHeight

    LumarTextInput {
        id: kitInput
        objectName: "textInputKitView"
        Environment.theme: FlowChrome.textInputTheme(root.theme, MacTextSize.scale)
        width: root.width
        height: root.height
        focus: true
        label: root.placeholder
        accessibleName: root.accessibleName
        text: root.text
        icon: root.leadingIcon
        isDisabled: root.isDisabled
        isSecure: root.isSecure
        selectAllRequest: root.selectAllRequest
        contentType: FlowChrome.kitContentType(root.textContentType)
        onTextEdited: edited => root.textEdited(edited)
        onSubmitted: root.submitted()
    }
}
