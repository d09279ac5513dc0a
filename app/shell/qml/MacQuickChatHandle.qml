import QtQuick

// The quick-chat panel's drag handle for other views (the chat header's background): it takes
// the left-button presses and drags on its whole area, so that dragging a free part of a header
// moves the quick-chat panel while that panel is up. No quick-chat panel exists on this desktop
// yet, so the presses and drags it takes move nothing.
MouseArea {
    id: root

    objectName: "macQuickChatHandle"
    acceptedButtons: Qt.LeftButton
    hoverEnabled: false
    Accessible.ignored: true
}
