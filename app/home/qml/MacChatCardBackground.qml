import QtQuick
import PlatformUI
import LumarUI
import Vorla.DesignKit

// The panel behind the home chat card: a rounded rectangle (radius 24) in "backgroundColor",
// its edge stroked inside in "borderColorSubtle" at 1 point, casting a shadow of black at 30 %,
// radius 24, 8 points down. It takes the pointer wherever the card's content leaves a gap, so a
// press, hover or wheel turn in the card never reaches the home beneath it.
Item {
    id: root

    objectName: "macChatCardBackground"

    LumarCardShadow {
        readonly property real blur: 24
        x: -blur
        y: -blur + 8
        width: root.width + 2 * blur
        height: root.height + 2 * blur
        blurRadius: blur
        cornerRadius: 24
        color: Qt.rgba(0, 0, 0, 0.3)
    }

    PointerShield {
        objectName: "macChatCardPointerShield"
        anchors.fill: parent
    }

    Rectangle {
        objectName: "macChatCardPanel"
        anchors.fill: parent
        radius: 24
        color: DesignColors.asset("backgroundColor", Environment.colorScheme)
        border.width: 1
        border.color: DesignColors.asset("borderColorSubtle", Environment.colorScheme)
    }
}
