import QtQuick

// The e-mail field's optional focus binding, around the field given as its content. With a
// binding (`hasBinding`), the content's keyboard focus follows `isFocused` both ways: true
// focuses it, and focusing or leaving it (by click or Tab) reports through `focusEdited`.
// Without one, the content is shown unchanged. Private to EmailTextInput.
// Inputs in order: focus (hasBinding, isFocused, focusEdited); the content (give it focus: true).
FocusScope {
    id: root

    property bool hasBinding: false
    property bool isFocused: false
    signal focusEdited(bool focused)

    function follow() {
        if (root.hasBinding && root.isFocused && !root.activeFocus)
            root.forceActiveFocus()
    }
    onIsFocusedChanged: root.follow()
    Component.onCompleted: root.follow()
    onActiveFocusChanged: {
        if (root.hasBinding && root.activeFocus !== root.isFocused)
            root.focusEdited(root.activeFocus)
    }
}
