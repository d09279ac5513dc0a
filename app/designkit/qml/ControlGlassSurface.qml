import QtQuick
import QtQuick.Window
import PlatformUI
import LumarUI
import Vorla.DesignKit

// The glass look of a control, behind its content, in a rounded shape of `radius` (half the
// height by default: a circle or a capsule). Qt Quick's software scene graph draws no shaders,
// so glass is one translucent look: "foregroundColor" at 90 % with a hairline
// "borderColorSubtle" edge and the kit's hover and press wash. In an active window a `tint`
// is laid over the glass (tinted glass); in an inactive one the tint lies flat under plain
// glass. Without a tint the glass is plain in both.
Item {
    id: root

    property var tint: null
    property real radius: height / 2
    property bool pressed: false
    property bool hovered: false

    readonly property bool hasTint: root.tint !== null && root.tint !== undefined
    readonly property bool windowActive: Window.active
    readonly property int scheme: Environment.colorScheme

    Rectangle {
        objectName: "glassFlatTint"
        anchors.fill: parent
        radius: root.radius
        visible: DesignKit.flatTintBelow(root.windowActive, root.hasTint)
        color: root.hasTint ? root.tint : "transparent"
    }

    Rectangle {
        objectName: "glassBody"
        anchors.fill: parent
        radius: root.radius
        color: DesignKit.withOpacity(DesignColors.asset("foregroundColor", root.scheme), 0.9)
    }

    Rectangle {
        objectName: "glassTint"
        anchors.fill: parent
        radius: root.radius
        visible: DesignKit.tintedGlass(root.windowActive, root.hasTint)
        color: root.hasTint ? root.tint : "transparent"
    }

    Rectangle {
        objectName: "glassWash"
        anchors.fill: parent
        radius: root.radius
        color: LumarStyle.stateLayer(DesignColors.asset("primaryTextColor", root.scheme), root.pressed, root.hovered)
    }

    Rectangle {
        objectName: "glassEdge"
        anchors.fill: parent
        radius: root.radius
        color: "transparent"
        border.color: DesignColors.asset("borderColorSubtle", root.scheme)
        border.width: 0.5
    }
}
