import QtQuick
import PlatformUI
import Vorla.DesignKit

// The hover highlight of a menu button, placed behind its content (anchors.fill the button):
// while the pointer is over it and the button is enabled, a circle filling the frame with
// "primaryTextColor" at 6 %; otherwise nothing.
Item {
    id: root

    readonly property bool isHovered: hover.hovered
    readonly property bool showsHighlight: root.isHovered && root.enabled

    objectName: "macMenuButtonHover"
    z: -1

    HoverHandler {
        id: hover
    }

    Rectangle {
        objectName: "macMenuButtonHighlight"
        anchors.centerIn: parent
        width: Math.min(parent.width, parent.height)
        height: width
        radius: width / 2
        visible: root.showsHighlight
        color: DesignKit.withOpacity(DesignColors.asset("primaryTextColor", Environment.colorScheme), 0.06)
    }
}
