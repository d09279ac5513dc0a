import QtQuick
import PlatformUI
import Vorla.Components

// The hover lift of a sticky, laid over it (anchors.fill the sticky's button, declared last):
// the button scaled 1.02 about its centre while the pointer is inside (ease-out, 0.15 s), not
// at all with reduce motion on; the pointing hand either way. Takes no clicks.
// Inputs in order: target (the item it lifts; by default its parent).
Item {
    id: root

    property Item target: root.parent
    readonly property bool isHovered: hover.hovered
    readonly property bool lifts: root.isHovered && !Environment.reduceMotion
    property real shownScale: root.lifts ? 1.02 : 1.0

    objectName: "stickyHover"
    anchors.fill: parent

    Behavior on shownScale {
        enabled: !Environment.reduceMotion
        NumberAnimation {
            duration: 150
            easing.type: Easing.OutQuad
        }
    }

    HoverHandler {
        id: hover
        objectName: "stickyHoverHandler"
    }

    PointingHandCursor {
        objectName: "stickyHoverCursor"
        anchors.fill: parent
        active: true
    }

    Binding {
        target: root.target
        property: "scale"
        value: root.shownScale
        when: root.target !== null
    }
}
