import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Chat

// How full the context window is: a gray track (20 %) and over it an arc from the top running
// clockwise to `fraction`, both `lineWidth` wide and kept inside the item; the arc in the ring
// colour (ChatRowRules.ringColor) with round ends (ContextRingArc), animated over 0.3 s. With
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

    ContextRingArc {
        objectName: "contextRingArc"
        anchors.fill: parent
        fraction: root.drawnFraction
        lineWidth: root.lineWidth
        color: root.ringColor
    }

    Text {
        textFormat: Text.PlainText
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
