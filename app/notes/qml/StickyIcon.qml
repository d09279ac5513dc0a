import QtQuick
import LumarUI
import Vorla.DesignKit

// An image asset drawn as a template in `color`, fitted into a `side` square; hidden from
// assistive technologies.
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
    sourceSize: Qt.size(root.side, root.side) // qmllint disable type
    source: root.iconName.length > 0 ? Lumar.templateIcon(AppTheme.theme.iconSource(root.iconName), root.color) : ""
    Accessible.ignored: true
}
