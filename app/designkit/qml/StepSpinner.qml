import QtQuick
import PlatformUI
import Vorla.DesignKit

// The running step's arc: three tenths of a circle in "accent", 2 wide with round caps,
// turned by the fractional second of the wall clock (SetupSteps.spinnerAngle) on every frame,
// so every spinner turns clockwise once a second in step with the others. While reduce motion
// is on it stands still at one angle.
Item {
    id: root
    objectName: "stepSpinner"

    readonly property bool reduceMotion: Environment.reduceMotion
    // "accent" unless the owner tints it.
    property color arcColor: DesignColors.asset("accent", Environment.colorScheme)
    property real angle: SetupSteps.spinnerAngle()

    implicitWidth: 22
    implicitHeight: 22

    FrameAnimation {
        objectName: "stepSpinnerTimeline"
        running: !root.reduceMotion && root.visible
        onTriggered: root.angle = SetupSteps.spinnerAngle()
    }

    Canvas {
        id: arc
        anchors.fill: parent
        rotation: root.angle
        readonly property color strokeColor: root.arcColor
        onStrokeColorChanged: arc.requestPaint()
        onWidthChanged: arc.requestPaint()
        onHeightChanged: arc.requestPaint()
        onPaint: {
            const context = arc.getContext("2d")
            context.reset()
            const radius = Math.max(0, Math.min(arc.width, arc.height) / 2 - 1)
            context.lineWidth = 2
            context.lineCap = "round"
            context.strokeStyle = arc.strokeColor
            context.beginPath()
            // From three o'clock, clockwise: the rotation turns the whole arc.
            context.arc(arc.width / 2, arc.height / 2, radius, 0, 2 * Math.PI * 0.3)
            context.stroke()
        }
    }
}
