import QtQuick
import LumarUI
import Vorla.SignIn

// The six-digit PIN entry: the kit's code input in PIN mode, plus the completion check when it
// comes on screen and each time it is enabled again (the ASCII digits of `code`, exactly six,
// while enabled, and only with a handler: `hasCompletionHandler`). The kit's field, which takes
// the keyboard, is named with `label` and described with the count of digits, never the digits.
// Like the kit's own report, the check runs once the change
// that started it has settled, so the handler may clear the code or disable the input.
// Without `describesCount` the field is described with nothing (a PIN taken to be checked).
// Inputs in order: code (codeEdited out), label, isDisabled, onCodeComplete (the signal
// `codeComplete`, with `hasCompletionHandler`), then describesCount.
Item {
    id: root

    property string code
    property string label
    property bool isDisabled: false
    property bool hasCompletionHandler: false
    property bool describesCount: true
    signal codeEdited(string code)
    signal codeComplete(string pin)

    width: parent ? parent.width : implicitWidth
    implicitWidth: kitInput.implicitWidth
    implicitHeight: kitInput.implicitHeight

    function check() {
        if (!root.hasCompletionHandler)
            return
        const pin = CodeEntry.completedPin(root.code, root.isDisabled)
        if (pin.length > 0)
            root.codeComplete(pin)
    }
    onIsDisabledChanged: {
        if (!root.isDisabled)
            checkLater.restart()
    }
    Component.onCompleted: checkLater.restart()

    // A later turn owned by the input: it goes with the page.
    Timer {
        id: checkLater
        objectName: "pinCompletionCheck"
        interval: 0
        onTriggered: root.check()
    }

    LumarOTPInput {
        id: kitInput
        objectName: "pinKitInput"
        width: root.width
        focus: true
        code: root.code
        label: root.label
        isDisabled: root.isDisabled
        describesCount: root.describesCount
        mode: LumarDigitInputMode.Pin
        onCodeEdited: edited => root.codeEdited(edited)
        onCompleted: completed => {
            if (root.hasCompletionHandler)
                root.codeComplete(completed)
        }
    }
}
