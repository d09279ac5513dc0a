import QtQuick
import QtQuick.Controls
import PlatformUI
import LumarUI
import Vorla.DesignKit

// A ring that fills clockwise from twelve o'clock to `fraction` (clamped to 0...1) over a
// "borderColorSubtle" track, both 2 wide; without a fraction, a spinner in `tintColor`, heard as
// "Loading". The ring is the largest circle that fits. Not compact: as wide as offered and at least 44 high.
// Inputs in order: tintColor, fraction, isCompact.
Item {
    id: root

    property color tintColor: DesignColors.asset("accent", Environment.colorScheme)
    property var fraction: null
    property bool isCompact: false

    readonly property var clamped: DesignKit.clampedFraction(root.fraction)
    readonly property bool measured: root.clamped !== null
    readonly property real diameter: Math.max(0, Math.min(root.width, root.height) - 2)

    width: root.isCompact || !parent ? implicitWidth : parent.width
    onTintColorChanged: ring.requestPaint()
    implicitWidth: root.isCompact ? 20 : 44
    // The spinner is heard as this desktop's spinners are, an animation, with the kit's own
    // "Loading"; the ring says nothing to a reader.
    Accessible.role: Accessible.Animation
    Accessible.name: Lumar.text("Loading")
    Accessible.ignored: root.measured
    implicitHeight: root.isCompact ? 20 : 44

    Canvas {
        id: ring
        objectName: "progressRing"
        anchors.fill: parent
        visible: root.measured
        readonly property color trackColor: DesignColors.asset("borderColorSubtle", Environment.colorScheme)
        readonly property real sweep: root.measured ? root.clamped : 0
        onTrackColorChanged: ring.requestPaint()
        onSweepChanged: ring.requestPaint()
        onWidthChanged: ring.requestPaint()
        onHeightChanged: ring.requestPaint()
        onPaint: {
            const context = ring.getContext("2d")
            context.reset()
            const radius = root.diameter / 2
            context.lineWidth = 2
            context.lineCap = "butt"
            context.strokeStyle = ring.trackColor
            context.beginPath()
            context.arc(ring.width / 2, ring.height / 2, radius, 0, 2 * Math.PI)
            context.stroke()
            if (ring.sweep > 0) {
                context.lineCap = "round"
                context.strokeStyle = root.tintColor
                context.beginPath()
                context.arc(ring.width / 2, ring.height / 2, radius, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * ring.sweep)
                context.stroke()
            }
        }
    }

    BusyIndicator {
        objectName: "progressSpinner"
        anchors.centerIn: parent
        width: Math.min(root.width, root.height)
        height: width
        visible: !root.measured
        running: !root.measured
        palette.dark: root.tintColor
        // The view speaks for it (Qt's indicator, whose role Qt sets again, is a nameless unknown
        // object to a reader).
        Accessible.ignored: true
    }
}
