import QtQuick

// The content as it is. (The desktop's soft fading of scroll edges has no counterpart in Qt
// Quick; screens wrap their content in this so that the place is kept.)
Item {
    id: root

    default property alias content: holder.data

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        anchors.fill: parent
    }
}
