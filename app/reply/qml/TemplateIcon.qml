import QtQuick
import LumarUI
import Vorla.DesignKit

// An image of the application's icons drawn as a template in `color`, fitted into `side` square;
// hidden from assistive technologies unless it is given a name.
// Inputs in order: iconName, color, side.
Image {
    id: root

    property string iconName
    property color color: "black"
    property real side: 16

    width: root.side
    height: root.side
    fillMode: Image.PreserveAspectFit
    cache: false
    sourceSize: Qt.size(Math.ceil(2 * root.side), Math.ceil(2 * root.side)) // qmllint disable type
    source: root.iconName === "" ? "" : Lumar.templateIcon(AppTheme.theme.iconSource(root.iconName), root.color)
    Accessible.ignored: Accessible.name === ""
}
