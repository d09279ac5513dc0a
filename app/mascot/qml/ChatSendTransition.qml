import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Mascot

// A user message's bubble: its glass background and, for the message that was just sent, the
// flight from the composer (offset and opacity), landing the flight once it has settled.
Item {
    id: root

    property string messageID: ""
    property string text: ""
    property var motion: Environment.named.chatSendMotion // qmllint disable type
    property bool reduceMotion: Environment.reduceMotion
    default property alias content: holder.data

    // The bubble's own frame in the window; the zero rectangle until measured.
    property rect destination: Qt.rect(0, 0, 0, 0)
    readonly property var launch: {
        // Observed: a new flight or a landing re-asks.
        const m = root.motion
        if (!m)
            return undefined
        m.origin; m.startedAt; m.sentText
        return m.launchOriginOf(root.messageID, root.text)
    }
    readonly property bool flying: root.launch !== undefined && root.launch !== null
    property var frame: ({ offsetX: 0, offsetY: 0, opacity: 1, glassOpacity: 1, settled: false })

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    function measure() {
        const p = root.mapToItem(null, 0, 0)
        root.destination = Qt.rect(p.x, p.y, root.width, root.height)
    }

    function step() {
        if (!root.flying) {
            root.frame = { offsetX: 0, offsetY: 0, opacity: 1, glassOpacity: 1, settled: false }
            return
        }
        root.measure()
        const f = root.motion.frameAt(root.launch, root.destination, root.reduceMotion)
        root.frame = f
        if (f.settled)
            root.motion.land(root.messageID)
    }

    // Adopting starts the flight's clock, which `launch` reads: it runs after the change that
    // made the bubble fly, not inside it.
    function adopt() {
        if (root.flying)
            root.motion.adoptMessage(root.messageID, root.text)
    }
    onFlyingChanged: {
        if (root.flying)
            Qt.callLater(root.adopt) // qmllint disable type
        step()
    }
    Component.onCompleted: {
        if (root.flying)
            Qt.callLater(root.adopt) // qmllint disable type
        step()
    }

    FrameAnimation {
        running: root.flying
        onTriggered: root.step()
    }

    Item {
        id: body
        width: root.width
        height: root.height
        opacity: root.frame.opacity
        transform: Translate { x: root.frame.offsetX; y: root.frame.offsetY }

        ControlGlassSurface {
            anchors.fill: parent
            radius: 16
            opacity: root.frame.glassOpacity
        }
        Item {
            id: holder
            anchors.fill: parent
        }
    }
}
