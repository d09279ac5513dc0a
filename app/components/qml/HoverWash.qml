import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Components

// The hover highlight of a clickable element, laid over it (anchors.fill the element, declared
// last): while the pointer is over the element and it is enabled, its shape filled with
// "primaryTextColor" at 10 %, else clear, the change easing out over 0.15 s. The wash reaches
// `outset` beyond the element on the left and on the right, takes no click (also in those
// strips) and is not read out; the element keeps its size. The pointer is the pointing hand
// while the element is enabled, else the default one. `enabled` is the element's, inherited.
// Inputs in order: shape ("capsule", or "rounded" with `radius`), radius, outset.
Item {
    id: root

    property string shape: "rounded"
    property real radius: 16
    property real outset: 0

    readonly property bool isHovered: hover.hovered
    readonly property bool showsWash: root.isHovered && root.enabled

    objectName: "hoverWash"
    z: 1
    Accessible.ignored: true

    HoverHandler {
        id: hover
    }

    PointingHandCursor {
        objectName: "hoverWashCursor"
        anchors.fill: parent
        active: root.enabled
    }

    Rectangle {
        objectName: "hoverWashFill"
        x: -root.outset
        width: root.width + 2 * root.outset
        height: root.height
        radius: root.shape === "capsule" ? height / 2 : root.radius
        color: DesignColors.asset("primaryTextColor", Environment.colorScheme)
        opacity: root.showsWash ? 0.1 : 0
        Accessible.ignored: true

        Behavior on opacity {
            NumberAnimation {
                duration: 150
                easing.type: Easing.OutQuad
            }
        }
    }
}
