import QtQuick

// Keeps a one-word value whole: when `isOneWord`, the `target` text is limited to one line,
// shortened in the middle; otherwise the text is left as it is. A text that sets a line limit
// of its own (`targetHasOwnLimit`) keeps it: the inner limit wins.
// Inputs in order: isOneWord (and the text it applies to, `target`, `targetHasOwnLimit`).
QtObject {
    id: root

    property bool isOneWord: false
    property Text target: null
    property bool targetHasOwnLimit: false

    readonly property bool applies: root.isOneWord && root.target !== null && !root.targetHasOwnLimit

    property Binding lineLimit: Binding {
        target: root.target
        when: root.applies
        property: "maximumLineCount"
        value: 1
        restoreMode: Binding.RestoreBindingOrValue
    }
    property Binding elision: Binding {
        target: root.target
        when: root.applies
        property: "elide"
        value: Text.ElideMiddle
        restoreMode: Binding.RestoreBindingOrValue
    }
}
