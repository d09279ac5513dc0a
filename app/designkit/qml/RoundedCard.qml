import QtQuick
import PlatformUI
import LumarUI
import Vorla.DesignKit

// Any content as a card: on a rounded "foregroundColor" background of `cornerRadius` that
// alone casts the shadow (black at 8 %, blur 4, 2 down). The content is clipped to the
// card's bounds; Qt Quick clips to rectangles only, so the rounded corners come from the
// background shape.
Item {
    id: root

    property real cornerRadius: 16
    default property alias content: body.data

    implicitWidth: body.childrenRect.width
    implicitHeight: body.childrenRect.height

    LumarCardShadow {
        objectName: "roundedCardShadow"
        readonly property real blur: 4
        x: -blur
        y: -blur + 2
        width: root.width + 2 * blur
        height: root.height + 2 * blur
        blurRadius: blur
        cornerRadius: root.cornerRadius
        color: Qt.rgba(0, 0, 0, 0.08)
    }

    Rectangle {
        objectName: "roundedCardBackground"
        anchors.fill: parent
        radius: root.cornerRadius
        color: DesignColors.asset("foregroundColor", Environment.colorScheme)
    }

    Item {
        id: body
        objectName: "roundedCardContent"
        anchors.fill: parent
        clip: true
    }
}
