import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Components

// The hover wash of a row, laid over it (anchors.fill the row, declared last): while the
// pointer is inside and the row is enabled, "primaryTextColor" at 10 % in a rounded rectangle
// of `cornerRadius`, inset by `inset`, shown and removed without animation and never taking
// clicks; the pointer is the pointing hand while the row is enabled.
// Inputs in order: cornerRadius, inset.
Item {
    id: root

    property real cornerRadius: 12
    property real inset: 4

    readonly property bool isHovered: hover.hovered
    readonly property bool showsWash: root.isHovered && root.enabled

    objectName: "macRowHover"
    z: 1

    HoverHandler {
        id: hover
    }

    PointingHandCursor {
        objectName: "macRowHoverCursor"
        anchors.fill: parent
        active: root.enabled
    }

    Rectangle {
        objectName: "macRowHoverWash"
        anchors.fill: parent
        anchors.margins: root.inset
        radius: root.cornerRadius
        visible: root.showsWash
        color: DesignKit.withOpacity(DesignColors.asset("primaryTextColor", Environment.colorScheme), 0.1)
    }
}
