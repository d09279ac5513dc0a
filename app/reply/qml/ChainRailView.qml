import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Reply

// The rail piece of a leg: a 2-wide line down the middle, solid "accent" when verified, dashed
// 4 on 4 off otherwise ("errorColor" when broken, "secondaryTextColor" at 0.5 while checking or
// unknown). A verified or checking leg carries the travelling dot (8 across, glowing, the
// first leg in the first 1.2 s of each 2.4 s cycle and the second in the next, read from the
// chain clock on every frame; none under reduce motion); a broken leg the "ic_x" cross in
// "errorColor" on a "foregroundColor" circle. Hidden from accessibility.
// Inputs in order: rail (0 verified, 1 checking, 2 broken, 3 unknown), leg (0 first, 1 second).
Item {
    id: root

    property int rail: 3
    property int leg: 0

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property bool reduceMotion: Environment.reduceMotion
    readonly property bool hasDot: ChainRules.railHasDot(root.rail, root.reduceMotion)
    readonly property color lineColor: ChainRules.color(ChainRules.railLineTint(root.rail), root.scheme)

    objectName: "chainRailView"
    implicitWidth: 44
    implicitHeight: 64
    Accessible.ignored: true

    Canvas {
        id: line
        objectName: "chainRailLine"
        anchors.fill: parent
        readonly property color stroke: root.lineColor
        readonly property bool dashed: ChainRules.railDashed(root.rail)
        onStrokeChanged: line.requestPaint()
        onDashedChanged: line.requestPaint()
        onHeightChanged: line.requestPaint()
        onPaint: {
            const context = line.getContext("2d")
            context.reset()
            context.strokeStyle = line.stroke
            context.lineWidth = 2
            context.lineCap = "round"
            context.lineJoin = "miter"
            context.miterLimit = 10
            // 4 on, 4 off, from the top.
            context.setLineDash(line.dashed ? [2, 2] : [])
            context.lineDashOffset = 0
            context.beginPath()
            context.moveTo(line.width / 2, 0)
            context.lineTo(line.width / 2, line.height)
            context.stroke()
        }
    }

    Loader {
        objectName: "chainRailDotLoader"
        anchors.fill: parent
        active: root.hasDot
        sourceComponent: Item {
            id: dotLayer
            readonly property var dot: ChainRules.railDot(root.leg, clock.seconds, dotLayer.height) // qmllint disable unqualified

            ChainClock { id: clock }
            FrameAnimation {
                running: true
                onTriggered: clock.tick()
            }

            Rectangle {
                objectName: "chainRailDot"
                x: dotLayer.width / 2 - 4
                y: dotLayer.dot.y - 4
                width: 8
                height: 8
                radius: 4
                opacity: dotLayer.dot.opacity
                color: ChainRules.color(ChainRules.railDotTint(root.rail), root.scheme) // qmllint disable unqualified
                // The glow: a soft halo of the same colour.
                Rectangle {
                    anchors.centerIn: parent
                    width: 16; height: 16; radius: 8
                    z: -1
                    color: Qt.rgba(parent.color.r, parent.color.g, parent.color.b, parent.color.a * 0.35)
                }
            }
        }
    }

    Rectangle {
        objectName: "chainRailCross"
        visible: root.rail === 2
        anchors.centerIn: parent
        width: 16 * root.s + 8
        height: width
        radius: width / 2
        color: DesignColors.asset("foregroundColor", root.scheme)

        Image {
            anchors.centerIn: parent
            width: 16 * root.s
            height: width
            fillMode: Image.PreserveAspectFit
            cache: false
            sourceSize: Qt.size(Math.ceil(width * 2), Math.ceil(height * 2)) // qmllint disable type
            source: root.rail === 2 ? Lumar.templateIcon(AppTheme.theme.iconSource("ic_x"), DesignColors.asset("errorColor", root.scheme)) : ""
        }
    }
}
