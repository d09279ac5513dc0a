import QtQuick
import PlatformUI
import Vorla.DesignKit

// A hairline between two rows of a settings card, `inset` from the card's leading edge.
// Inputs: inset.
Rectangle {
    property real inset: 14

    objectName: "settingsDivider"
    x: inset
    width: parent ? parent.width - inset : 0
    height: 1
    color: DesignColors.asset("borderColorSubtle", Environment.colorScheme)
}
