import QtQuick
import PlatformUI
import LumarUI
import Vorla.DesignKit

// The icon of a header button: the template image `icon` at 20 × 20 in "primaryTextColor",
// centred on a 36-point glass disc; the whole disc is the button's to click.
Item {
    id: root

    property string icon
    property bool pressed: false
    property bool hovered: false

    implicitWidth: 36
    implicitHeight: 36

    MacControlGlass {
        anchors.centerIn: parent
        width: 36
        height: 36
        pressed: root.pressed
        hovered: root.hovered
    }

    Image {
        objectName: "macHeaderIconImage"
        anchors.centerIn: parent
        width: 20
        height: 20
        fillMode: Image.PreserveAspectFit
        // Cheap to draw again; Qt's image cache would keep the texture past the process's leak check.
        cache: false
        sourceSize: Qt.size(20, 20) // qmllint disable type
        source: root.icon.length > 0 ? Lumar.templateIcon(AppTheme.theme.iconSource(root.icon), DesignColors.asset("primaryTextColor", Environment.colorScheme)) : ""
        Accessible.ignored: true
    }
}
