import QtQuick
import Vorla.SignIn

// Shakes its `content` sideways once for each new error message (8, −8, 4, −4, 0, 0.07 s each):
// a change, after it came on screen, to a message that differs from the one before. Clearing
// the message, or one already there when it appears, does not shake.
// Inputs: error, content (the item it moves).
Item {
    id: root

    property var error: null
    property Item content: null
    readonly property alias shakes: counter.shakes
    property real offset: 0

    implicitWidth: root.content ? root.content.implicitWidth : 0
    implicitHeight: root.content ? root.content.implicitHeight : 0

    onContentChanged: {
        if (!root.content)
            return
        root.content.parent = root
        root.content.width = Qt.binding(() => root.width)
        root.content.x = Qt.binding(() => root.offset)
    }

    ErrorShakeCounter {
        id: counter
        error: root.error
        onShakesChanged: shake.restart()
    }

    SequentialAnimation {
        id: shake
        NumberAnimation { target: root; property: "offset"; to: 8; duration: 70; easing.type: Easing.OutQuad }
        NumberAnimation { target: root; property: "offset"; to: -8; duration: 70; easing.type: Easing.InOutQuad }
        NumberAnimation { target: root; property: "offset"; to: 4; duration: 70; easing.type: Easing.InOutQuad }
        NumberAnimation { target: root; property: "offset"; to: -4; duration: 70; easing.type: Easing.InOutQuad }
        NumberAnimation { target: root; property: "offset"; to: 0; duration: 70; easing.type: Easing.InQuad }
    }
}
