import QtQuick
import Vorla.Reply

// The breathing ping behind the composer's status glyph while a connection is being made: a
// disc of `tint` filling the glyph's frame, growing to 2.4 and fading out over 1.2 s (ease-out),
// then resting 0.5 s, for as long as it is shown. Decoration: hidden from accessibility.
// Inputs in order: tint.
Item {
    id: root

    property color tint: "transparent"
    property real elapsed: 0
    readonly property StatusRing ring: StatusRing {
        scale: ChainRules.pingRing(root.elapsed).scale // qmllint disable type
        opacity: ChainRules.pingRing(root.elapsed).opacity // qmllint disable type
    }

    objectName: "composerStatusPing"
    Accessible.ignored: true

    FrameAnimation {
        running: root.visible
        onTriggered: root.elapsed += frameTime
    }

    Rectangle {
        objectName: "composerStatusPingDisc"
        anchors.fill: parent
        radius: width / 2
        color: root.tint
        scale: root.ring.scale
        opacity: root.ring.opacity
    }
}
