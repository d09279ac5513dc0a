import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components

// A member's initial (Figtree Bold 17 × s, one line, shrinking to half to fit) in the member's
// colour, over a disc of that colour at 18 %, in a `size` square; decoration only. The colour
// is the avatar palette's entry at `colorIndex` modulo six, "secondaryTextColor" without one.
// Inputs in order: name, colorIndex, size.
Item {
    id: root

    property var name: null
    property var colorIndex: null
    property real size: 36

    readonly property color memberColor: Components.memberColor(root.colorIndex, Environment.colorScheme)
    readonly property real glyphSize: 17 * MacTextSize.scale
    readonly property font glyphFont: DesignKit.font("Figtree-Bold", root.glyphSize)

    objectName: "memberAvatar"
    implicitWidth: root.size
    implicitHeight: root.size
    width: root.size
    height: root.size
    Accessible.ignored: true

    Rectangle {
        objectName: "memberAvatarDisc"
        anchors.fill: parent
        radius: width / 2
        color: DesignKit.withOpacity(root.memberColor, 0.18)
    }

    Text {
        objectName: "memberAvatarInitial"
        anchors.fill: parent
        anchors.margins: 4
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: Components.memberInitial(root.name)
        textFormat: Text.PlainText
        maximumLineCount: 1
        fontSizeMode: Text.Fit
        // The font is sized in points: it may shrink to half of them to fit.
        minimumPointSize: Math.max(1, Math.floor(root.glyphFont.pointSize / 2))
        font: root.glyphFont
        color: root.memberColor
        Accessible.ignored: true
    }
}
