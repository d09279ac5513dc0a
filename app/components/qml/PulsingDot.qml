import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Components

// A small circle that breathes to show that something is on its way: while animated it moves
// between scale 0.6 at opacity 0.4 and scale 1 at full opacity, 0.8 s each way on an
// ease-in-out, without end; under reduce motion the scale stays 0.6 and only the opacity
// pulses. Not animated it is a still circle at scale 0.6, fully opaque (reached once on the
// default ease-in-out). The scale never changes
// the room it takes (`size` square). Read as the label "Untitled" (a label: the desktop's bridge
// knows no role for an indicator and hears one as "unknown"); a holder whose own words say what
// it stands for (the chat header, named by its title) hides it.
// Inputs in order: isAnimated, size, color.
Item {
    id: root

    property bool isAnimated: true
    property real size: 10
    property color color

    // The phase the dot animates towards.
    property bool pulsing: false

    readonly property bool reduceMotion: Environment.reduceMotion
    readonly property real targetScale: root.pulsing && !root.reduceMotion ? 1.0 : 0.6
    readonly property var curve: Components.easeInOut()
    readonly property real targetOpacity: root.pulsing ? 1.0 : (root.isAnimated ? 0.4 : 1.0)

    objectName: "pulsingDot"
    implicitWidth: root.size
    implicitHeight: root.size
    width: root.size
    height: root.size
    Accessible.role: Accessible.StaticText
    Accessible.name: DesignKit.localized("Untitled")

    Component.onCompleted: root.pulsing = root.isAnimated
    onIsAnimatedChanged: root.pulsing = root.isAnimated
    // A change of reduce motion while pulsing takes the new ends at once.
    onTargetScaleChanged: {
        if (pulse.running) pulse.restart()
    }

    Rectangle {
        id: dot
        objectName: "pulsingDotCircle"
        anchors.fill: parent
        radius: width / 2
        color: root.color
        // The animated values; while pulsing they swing between the phase's ends.
        scale: root.targetScale
        opacity: root.targetOpacity
        Accessible.ignored: true

        // Not pulsing, a change moves once on the platform's default ease-in-out.
        Behavior on scale {
            enabled: !root.isAnimated
            NumberAnimation { duration: 350; easing: root.curve }
        }
        Behavior on opacity {
            enabled: !root.isAnimated
            NumberAnimation { duration: 350; easing: root.curve }
        }
    }

    // The endless pulse: out to the phase's values and back, 0.8 s each way.
    SequentialAnimation {
        id: pulse
        objectName: "pulsingDotAnimation"
        running: root.isAnimated && root.pulsing && root.visible
        loops: Animation.Infinite
        alwaysRunToEnd: false

        ParallelAnimation {
            NumberAnimation { target: dot; property: "scale"; from: 0.6; to: root.targetScale; duration: 800; easing: root.curve }
            NumberAnimation { target: dot; property: "opacity"; from: 0.4; to: 1.0; duration: 800; easing: root.curve }
        }
        ParallelAnimation {
            NumberAnimation { target: dot; property: "scale"; from: root.targetScale; to: 0.6; duration: 800; easing: root.curve }
            NumberAnimation { target: dot; property: "opacity"; from: 1.0; to: 0.4; duration: 800; easing: root.curve }
        }

        onStopped: {
            dot.scale = Qt.binding(() => root.targetScale)
            dot.opacity = Qt.binding(() => root.targetOpacity)
        }
    }
}
