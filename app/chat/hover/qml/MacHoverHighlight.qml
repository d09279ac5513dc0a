import QtQuick
import PlatformUI
import Vorla.DesignKit

// Over the view it fills (anchor it to fill), the shape in "primaryTextColor" at 6 % while the
// pointer is over it, clear otherwise, at once. It takes no clicks: they reach the view
// underneath. The shape is a rounded rectangle of `radius` (half the height for a capsule or a
// circle).
Item {
    id: root

    property real radius: 0
    readonly property bool isHovered: hover.hovered

    objectName: "macHoverHighlight"
    Accessible.ignored: true

    HoverHandler {
        id: hover
    }

    Rectangle {
        objectName: "hoverShape"
        anchors.fill: parent
        radius: root.radius
        color: DesignColors.asset("primaryTextColor", Environment.colorScheme)
        opacity: root.isHovered ? 0.06 : 0
    }
}
