import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Chat

// How full the context window is: a gray track (20 %) and over it an arc from the top running
// clockwise to `fraction`, both `lineWidth` wide and kept inside the item; the arc in the ring
// colour (ChatRowRules.ringColor) with round ends, animated over 0.3 s. With
// `showsPercentage` the rounded percentage and "%" sit inside in `labelFont`,
// "secondaryTextColor", shrinking to half before it is cut. Spoken "Context window", "<n>
// percent full".
// Inputs in order: fraction, lineWidth, showsPercentage, labelFont, subdued.
Item {
    id: root

    property real fraction: 0
    property real lineWidth: 2.5
    property bool showsPercentage: false
    property font labelFont
    property bool subdued: false

    readonly property int scheme: Environment.colorScheme
    readonly property color ringColor: ChatRowRules.ringColor(root.fraction, root.subdued, root.scheme)
    readonly property int percentage: ChatRowRules.roundedPercentage(root.fraction)
    property real drawnFraction: root.fraction

    objectName: "contextWindowIndicator"
    Accessible.role: Accessible.Indicator
    Accessible.name: DesignKit.localized("Context window")
    Accessible.description: root.percentage + DesignKit.localized(" percent full")

    Behavior on drawnFraction {
        NumberAnimation { duration: 300; easing.type: Easing.InOutQuad }
    }
    onDrawnFractionChanged: canvas.requestPaint()
    onRingColorChanged: canvas.requestPaint()

    Canvas {
        id: canvas
        objectName: "contextRingCanvas"
        anchors.fill: parent
        onWidthChanged: canvas.requestPaint()
        onHeightChanged: canvas.requestPaint()
        onPaint: {
            const ctx = canvas.getContext("2d")
            ctx.reset()
            const w = root.lineWidth
            const r = Math.max(0, Math.min(canvas.width, canvas.height) / 2 - w / 2)
            const cx = canvas.width / 2
            const cy = canvas.height / 2
            ctx.lineWidth = w
            ctx.lineCap = "butt"
            ctx.strokeStyle = Qt.rgba(0.557, 0.557, 0.576, 0.2)
            ctx.beginPath()
            ctx.arc(cx, cy, r, 0, 2 * Math.PI)
            ctx.stroke()
            const f = Math.max(0, Math.min(1, root.drawnFraction))
            if (f > 0) {
                ctx.lineCap = "round"
                ctx.strokeStyle = root.ringColor
                ctx.beginPath()
                ctx.arc(cx, cy, r, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * f)
                ctx.stroke()
            }
        }
    }

    Text {
        objectName: "contextRingPercentage"
        anchors.fill: parent
        anchors.margins: root.lineWidth
        visible: root.showsPercentage
        text: root.percentage + "%"
        font: root.labelFont
        fontSizeMode: Text.HorizontalFit
        minimumPointSize: root.labelFont.pointSize / 2
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        maximumLineCount: 1
        elide: Text.ElideRight
        color: DesignColors.asset("secondaryTextColor", root.scheme)
        Accessible.ignored: true
    }
}
