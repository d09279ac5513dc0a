import QtQuick
import PlatformUI
import LumarUI

// The kit's six-digit code entry. One real text field takes every key, paste and selection;
// six LumarOTPDigit boxes drawn over it show the code (the field's own text and caret are
// invisible; the boxes take no input and are hidden from assistive technologies, which read the
// field alone: named with the label, it is what takes the keyboard, and the input's one stop of
// the Tab loop, where the input stands among the page's controls); the current box is ringed only
// while the field holds the keyboard, so that with it on another control that one alone is
// ringed. The code is the caller's:
// `code` in, every change the input makes out through `codeEdited` (what was typed, then its
// cleaned form), which the caller routes to its own. After each change of `code`, whoever made
// it, the rules of LumarCodeRules run: write the cleaned value back (once that change has
// settled, and only while the code is still the value it cleans: a caller that cleared or
// changed it meanwhile keeps its own), give the field focus back when the code went empty, and
// emit `completed` once per new full code (never while disabled; enabling later reports
// nothing). `completed` comes once the change that completed the code has settled, so a caller
// may clear the code or disable the input from its handler; it is dropped when by then the code
// no longer cleans to the one completed or the input is disabled.
// `mode` LumarDigitInputMode.Pin makes the field a password field with sensitive hints that
// holds one mask character per digit, never the digits (assistive technologies read a password
// field's text), masks the boxes with dots, and describes the field with the kit's "%lld of 6
// digits entered" with the count of the digits in the code, changed as each goes in or
// out (a reader tells the change while the field holds the keyboard). The count is all a reader
// is told as the PIN changes: no change of the field's mask is told as text (a reader heard the
// page clearing a full PIN as six mask characters deleted). A change that completes the
// code changes the count once its report has run: a caller that clears the code from it (a
// retype, a wrong PIN) has the count go once to what is left, "0 of 6" with the next step, where
// a reader, who reads a changed description after the fact, heard "0 of 6" for the sixth digit
// and again for the clearing; a code kept full says "6 of 6". With `describesCount` off a PIN's
// field is described with nothing: for a caller that took the code to check it and tells the
// check itself (a reader heard "0 of 6" as if the field had been emptied by a fault, and then
// nothing of the check); on again, it says its count. A key that types no digit (a
// letter, a space) changes nothing and tells nothing. The desktop has no
// accessibility type sizes, so the boxes are always shown.
// Without a label the field is named with the kit's "Verification code"; an empty one stays.
// The field takes the keyboard when the input is shown enabled and whenever it is enabled again
// while no other control holds it; disabled it takes no input but keeps the keyboard it has (so
// a screen reader hears no focus move while a code is checked), and a disabled or hidden input
// never takes it.
// Inputs in order: code, label, isDisabled, mode, completed (then describesCount).
FocusScope {
    id: root

    property string code
    property string label: Lumar.text("Verification code")
    property bool isDisabled: false
    property int mode: LumarDigitInputMode.OneTimeCode
    property bool describesCount: true
    signal codeEdited(string code)
    signal completed(string code)

    readonly property lumarTheme theme: Lumar.resolve(Environment.theme)
    readonly property lumarPalette colors: root.theme.paletteFor(Environment.colorScheme)
    readonly property bool isPin: root.mode === LumarDigitInputMode.Pin

    width: parent ? parent.width : implicitWidth
    implicitWidth: LumarCodeRules.length * root.theme.layout.otpWidth + (LumarCodeRules.length - 1) * root.theme.layout.small
    implicitHeight: root.theme.layout.otpHeight

    QtObject {
        id: internal
        // The code the last reaction saw, its `old` for the next one.
        property string previous
        property bool ready: false
        property string pendingWriteBack
        // The raw value the pending write-back cleans.
        property string pendingWriteBackOf
        property string pendingCompletion
        // The digits the PIN's description counts: the code's, but after a completing change
        // only once its report has run.
        property int describedCount

        function writeBack() {
            if (root.code === internal.pendingWriteBackOf && root.code !== internal.pendingWriteBack)
                root.codeEdited(internal.pendingWriteBack)
        }

        function complete() {
            if (!root.isDisabled && LumarCodeRules.clean(root.code) === internal.pendingCompletion)
                root.completed(internal.pendingCompletion)
            internal.describedCount = LumarCodeRules.clean(root.code).length
        }

        function applyFocus() {
            if (!root.isDisabled && root.visible)
                field.forceActiveFocus()
        }

        // The field holds the code, or a PIN's mask (set, not bound: the person edits it too).
        function showCode() {
            const shown = LumarCodeRules.shown(root.code, root.mode)
            if (field.text !== shown)
                field.text = shown
        }
    }

    onCodeChanged: {
        internal.showCode()
        if (!internal.ready)
            return
        const reaction = LumarCodeRules.react(internal.previous, root.code, root.isDisabled)
        if (reaction.completedCode === null)
            internal.describedCount = LumarCodeRules.clean(root.code).length
        internal.previous = root.code
        // The write-back is a change of its own, made once this one has settled (writing
        // inside the caller's binding update would be a binding loop); its reaction then sees
        // the raw value as old and reports nothing.
        if (reaction.writeBack !== null) {
            internal.pendingWriteBack = reaction.writeBack
            internal.pendingWriteBackOf = root.code
            writeBackLater.restart()
        }
        if (reaction.refocus && root.visible)
            field.forceActiveFocus()
        // Reported once this change has settled too: the caller's handler may clear the code,
        // and a clear made inside the caller's own binding update would be refused as a loop.
        if (reaction.completedCode !== null) {
            internal.pendingCompletion = reaction.completedCode
            completeLater.restart()
        }
    }
    onIsPinChanged: internal.showCode()
    // Enabled again, it takes the keyboard back only from no control: from itself, a scope that
    // holds it or nothing. A person who moved it on meanwhile (to a button whose work failed, the
    // input enabled as it ended) keeps it there.
    onIsDisabledChanged: {
        const holder = root.Window.activeFocusItem
        let free = holder === null
        for (let item = holder; item !== null && !free; item = item.parent)
            free = item === root
        for (let item = root.parent; item !== null && !free; item = item.parent)
            free = item === holder
        if (free)
            internal.applyFocus()
    }
    onVisibleChanged: if (root.visible && internal.ready) focusLater.restart()
    Component.onCompleted: {
        internal.showCode()
        internal.describedCount = LumarCodeRules.clean(root.code).length
        internal.previous = root.code
        internal.ready = true
        focusLater.restart()
    }

    // Later turns of the loop, owned by the input: a page torn down at once (a flow moving on
    // before its first frame) takes them with it, where a queued call would still run against
    // its destroyed context.
    Timer {
        id: writeBackLater
        objectName: "codeWriteBackLater"
        interval: 0
        onTriggered: internal.writeBack()
    }
    Timer {
        id: completeLater
        objectName: "codeCompletionLater"
        interval: 0
        onTriggered: internal.complete()
    }
    Timer {
        id: focusLater
        interval: 0
        onTriggered: internal.applyFocus()
    }

    TextInput {
        id: field
        objectName: "codeField"
        anchors.fill: parent
        padding: 0
        readOnly: root.isDisabled
        font: root.theme.typography.digit
        // Invisible under the boxes: text, caret and selection.
        color: "transparent"
        selectionColor: "transparent"
        selectedTextColor: "transparent"
        cursorDelegate: Item {}
        verticalAlignment: TextInput.AlignVCenter
        activeFocusOnTab: true
        echoMode: root.isPin ? TextInput.Password : TextInput.Normal
        inputMethodHints: LumarCodeRules.inputMethodHints(root.mode)
        Accessible.name: root.label
        Accessible.description: root.isPin && root.describesCount ? LumarCodeRules.description(internal.describedCount) : ""
        TextEcho.tellsText: !root.isPin
        // A letter or a space is taken here, before the field would show it and then lose it.
        Keys.onPressed: event => { if (LumarCodeRules.addsNoDigit(event.text, event.modifiers)) event.accepted = true }
        // The caller's code follows (at once or later); the field shows it as it comes.
        onTextEdited: root.codeEdited(root.isPin ? LumarCodeRules.edited(root.code, field.text, field.cursorPosition)
                                                 : field.text)

        LumarTextMenu { }
    }

    Row {
        objectName: "codeBoxes"
        anchors.fill: parent
        spacing: root.theme.layout.small
        Accessible.ignored: true

        // Qt 6.4's lint takes the delegate's reads of the input for unqualified ones.
        // qmllint disable unqualified
        Repeater {
            model: LumarCodeRules.length

            LumarOTPDigit {
                required index
                objectName: "codeBox" + index
                width: (root.width - (LumarCodeRules.length - 1) * root.theme.layout.small) / LumarCodeRules.length
                height: root.height
                code: root.code
                isDisabled: root.isDisabled
                isMasked: root.isPin
                hasKeyboard: field.activeFocus
            }
        }
    }
}
