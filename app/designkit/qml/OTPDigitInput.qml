import QtQuick
import PlatformUI
import LumarUI
import Vorla.DesignKit

// The application's six-digit code input: the kit's LumarOTPInput in its one-time-code mode
// whose field, which takes the keyboard, is named the application's "Verification code". A
// completed code is reported through `codeComplete`; with no handler it is taken silently. The
// code is the caller's: `code` in, every change out through `codeEdited`.
// Inputs in order: code, isDisabled, onCodeComplete.
FocusScope {
    id: root

    property string code
    property bool isDisabled: false
    signal codeEdited(string code)
    signal codeComplete(string code)

    width: parent ? parent.width : implicitWidth
    implicitWidth: kitInput.implicitWidth
    implicitHeight: kitInput.implicitHeight

    LumarOTPInput {
        id: kitInput
        objectName: "otpKitInput"
        width: root.width
        focus: true
        code: root.code
        label: DesignKit.localized("Verification code")
        isDisabled: root.isDisabled
        mode: LumarDigitInputMode.OneTimeCode
        onCodeEdited: edited => root.codeEdited(edited)
        onCompleted: completed => root.codeComplete(completed)
    }
}
