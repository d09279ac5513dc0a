import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit

// The template image `icon` in `tint`, fitted into 20 × s, centred in a 36 × s square on
// `tint` at 15 % with corners of 12; decoration only.
// Inputs in order: icon, tint.
Rectangle {
    id: root

    property string icon
    property color tint: DesignColors.asset("accent", Environment.colorScheme)

    readonly property real s: MacTextSize.scale

    objectName: "settingsIconBadge"
    implicitWidth: 36 * root.s
    implicitHeight: 36 * root.s
    width: implicitWidth
    height: implicitHeight
    radius: 12
    color: DesignKit.withOpacity(root.tint, 0.15)
    Accessible.ignored: true

    Image {
        objectName: "settingsIconBadgeImage"
        anchors.centerIn: parent
        width: 20 * root.s
        height: 20 * root.s
        fillMode: Image.PreserveAspectFit
        cache: false
        sourceSize: Qt.size(width, height) // qmllint disable type
        source: root.icon.length > 0 ? Lumar.templateIcon(AppTheme.theme.iconSource(root.icon), root.tint) : ""
    }
}
