import QtQuick
import Vorla.Reply

// The ring the composer's status glyph sends out each time `seals` changes: a circle stroked in
// `tint`, growing from 1 to 2.6 (ease-out) while fading from 1 to 0 (ease-in) over 0.7 s, its
// line kept one point wide on screen. Nothing shows before the first change; a change during a
// run restarts it. Decoration: hidden from accessibility.
// Inputs in order: seals, tint.
Item {
    id: root

    property int seals: 0
    property color tint: "transparent"
    // Seconds since the last change of `seals`; negative before the first.
    property real elapsed: -1
    readonly property StatusRing ring: StatusRing {
        scale: ChainRules.rippleRing(root.elapsed).scale // qmllint disable type
        opacity: ChainRules.rippleRing(root.elapsed).opacity // qmllint disable type
    }

    objectName: "composerStatusRipple"
    Accessible.ignored: true

    onSealsChanged: {
        root.elapsed = 0
        timeline.restart()
    }

    FrameAnimation {
        id: timeline
        running: false
        onTriggered: {
            root.elapsed += frameTime
            if (root.elapsed >= 0.7) timeline.stop()
        }
    }

    Rectangle {
        objectName: "composerStatusRing"
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.color: root.tint
        border.width: 1 / root.ring.scale
        scale: root.ring.scale
        opacity: root.ring.opacity
    }
}
