import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components

// An agent's logo for settings-style rows, 36 × s square: the generic icon as the settings
// icon badge in "accent"; Grok's mark (20 × s, "primaryTextColor") on "secondaryTextColor" at
// 15 % with corners of 12; any other icon as its full-colour picture with corners of 12.
// Decoration only.
// Inputs in order: icon.
Item {
    id: root

    property string icon

    readonly property real s: MacTextSize.scale
    readonly property int kind: Components.agentLogoKind(root.icon)
    readonly property int scheme: Environment.colorScheme

    objectName: "agentLogoBadge"
    implicitWidth: 36 * root.s
    implicitHeight: 36 * root.s
    width: implicitWidth
    height: implicitHeight
    Accessible.ignored: true

    SettingsIconBadge {
        visible: root.kind === 0
        icon: root.kind === 0 ? root.icon : ""
        tint: DesignColors.asset("accent", root.scheme)
    }

    Rectangle {
        objectName: "agentBadgePlate"
        anchors.fill: parent
        radius: 12
        visible: root.kind === 1
        color: DesignKit.withOpacity(DesignColors.asset("secondaryTextColor", root.scheme), 0.15)
    }

    Image {
        objectName: "agentBadgeImage"
        anchors.centerIn: parent
        visible: root.kind === 1
        width: 20 * root.s
        height: width
        fillMode: Image.PreserveAspectFit
        cache: false
        sourceSize: Qt.size(width, height) // qmllint disable type
        source: root.kind === 1 ? Lumar.templateIcon(AppTheme.theme.iconSource(root.icon), DesignColors.asset("primaryTextColor", root.scheme)) : ""
    }

    RoundedPicture {
        objectName: "agentBadgePicture"
        anchors.fill: parent
        visible: root.kind === 2
        radius: 12
        source: root.kind === 2 ? Components.pictureSource(root.icon) : ""
    }
}
