import QtQuick
import Vorla.Shell

// The quick-chat panel's drag handle for other views (the chat header's background): it takes
// the left-button presses and drags on its whole area and hands them to the panel's controller
// (MacQuickChatDrag), which moves the panel while it is up and does nothing otherwise. A press
// on the inactive panel acts at once.
MouseArea {
    id: root

    objectName: "macQuickChatHandle"
    acceptedButtons: Qt.LeftButton
    hoverEnabled: false
    Accessible.ignored: true

    onPressed: mouse => MacQuickChatDrag.begin(root.mapToGlobal(mouse.x, mouse.y))
    onPositionChanged: MacQuickChatDrag.move()
    onReleased: MacQuickChatDrag.end()
    onCanceled: MacQuickChatDrag.end()
}
