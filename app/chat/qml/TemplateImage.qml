import QtQuick
import PlatformUI
import LumarUI
import Vorla.DesignKit

// An image asset by name drawn as a template: its shape in `color` (the foreground colour of
// where it sits), fitted into the item keeping its aspect.
// Inputs in order: name, color.
Image {
    id: root

    property string name
    property color color: DesignColors.asset("primaryTextColor", Environment.colorScheme)

    objectName: "templateImage"
    fillMode: Image.PreserveAspectFit
    sourceSize: Qt.size(Math.max(16, Math.ceil(root.width * 2)), Math.max(16, Math.ceil(root.height * 2))) // qmllint disable type
    source: root.name === "" ? "" : Lumar.templateIcon(AppTheme.theme.iconSource(root.name), root.color)
    Accessible.ignored: true
}
