import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Chat.Screen

// The chat view's header inset: the header bar over the view's flags.
Item {
    id: root

    required property Item view

    implicitHeight: 52
    height: 52

    Rectangle {
        anchors.fill: parent
        color: DesignColors.asset("foregroundColor", Environment.colorScheme)
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: DesignColors.asset("borderColorSubtle", Environment.colorScheme)
        Accessible.ignored: true
    }
}
