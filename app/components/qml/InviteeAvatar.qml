import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit

// A pending invitation: "ic_mail" fitted into 16 × s in "secondaryTextColor", centred in a
// 36 × s square over a disc of that colour at 18 %. Decoration only.
Item {
    id: root

    readonly property real s: MacTextSize.scale
    readonly property color tone: DesignColors.asset("secondaryTextColor", Environment.colorScheme)

    objectName: "inviteeAvatar"
    implicitWidth: 36 * root.s
    implicitHeight: 36 * root.s
    width: implicitWidth
    height: implicitHeight
    Accessible.ignored: true

    Rectangle {
        objectName: "inviteeAvatarDisc"
        anchors.fill: parent
        radius: width / 2
        color: DesignKit.withOpacity(root.tone, 0.18)
    }

    Image {
        objectName: "inviteeAvatarIcon"
        anchors.centerIn: parent
        width: 16 * root.s
        height: width
        fillMode: Image.PreserveAspectFit
        cache: false
        sourceSize: Qt.size(width, height) // qmllint disable type
        source: Lumar.templateIcon(AppTheme.theme.iconSource("ic_mail"), root.tone)
    }
}
