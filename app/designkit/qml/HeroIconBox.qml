import QtQuick
import PlatformUI
import LumarUI
import Vorla.DesignKit

// The tinted icon tile heading a status screen: the template image `iconName` fitted in the
// theme's `heroIcon` square and coloured `tint`, centred in a `heroBox` square of `tint` at
// 10 % with the theme's `cornerRadius`. Hidden from accessibility.
// Inputs in order: iconName, tint.
Rectangle {
    id: root

    property string iconName
    property color tint: DesignColors.asset("accent", Environment.colorScheme)

    readonly property lumarTheme theme: Lumar.resolve(Environment.theme)

    objectName: "heroIconBox"
    width: root.theme.layout.heroBox
    height: root.theme.layout.heroBox
    radius: root.theme.layout.cornerRadius
    color: DesignKit.withOpacity(root.tint, 0.1)
    Accessible.ignored: true

    Image {
        objectName: "heroIcon"
        anchors.centerIn: parent
        width: root.theme.layout.heroIcon
        height: root.theme.layout.heroIcon
        fillMode: Image.PreserveAspectFit
        cache: false
        sourceSize: Qt.size(root.theme.layout.heroIcon, root.theme.layout.heroIcon) // qmllint disable type
        source: Lumar.templateIcon(AppTheme.theme.iconSource(root.iconName), root.tint)
        Accessible.ignored: true
    }
}
