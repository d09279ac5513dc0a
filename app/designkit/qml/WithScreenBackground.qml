import QtQuick
import Vorla.DesignKit

// Content laid over the screen background: the background rearmost, the content (filling the
// same area) in front of it.
Item {
    id: root

    default property alias content: holder.data

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    ScreenBackground {}

    Item {
        id: holder
        objectName: "screenBackgroundContent"
        anchors.fill: parent
    }
}
