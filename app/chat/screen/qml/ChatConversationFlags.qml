import QtQml

// What the chat view shares with its header, its options button and its two alerts: the rename
// alert is up while `isRenaming` (its field bound to `renameText`, which whoever opens the alert
// fills with the current name first), the delete confirmation while `isConfirmingDelete`. The
// alerts clear their flag when they close.
QtObject {
    property bool isRenaming: false
    property string renameText
    property bool isConfirmingDelete: false
}
