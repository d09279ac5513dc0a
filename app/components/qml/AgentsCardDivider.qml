import QtQuick
import PlatformUI
import Vorla.DesignKit

// The line between the rows of an agents card, 14 in from the leading edge.
Item {
    objectName: "agentsCardDivider"
    width: parent ? parent.width : implicitWidth
    implicitHeight: 1
    Accessible.ignored: true

    Rectangle {
        x: 14
        width: parent.width - 14
        height: 1
        color: DesignColors.asset("borderColorSubtle", Environment.colorScheme)
    }
}
