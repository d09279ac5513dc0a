import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Connectors
import Vorla.Reply

// A connected app's logo, `size` round: its logo at 0.72 of the size on a light plate (no
// placeholder while loading), or without one the image "ic_" + icon name ("-" turned "_") in
// "accent"; on a white circle ringed by 1 of "borderColorSubtle".
// Inputs in order: connector, size.
Rectangle {
    id: root

    property var connector: null
    property real size: 18

    readonly property real innerSize: 0.72 * root.size
    readonly property var logoUrl: root.connector ? root.connector.logoUrl : null
    readonly property bool hasLogo: root.logoUrl !== null && root.logoUrl !== undefined && root.logoUrl !== ""
    readonly property string iconImage: root.connector ? QuibReplyRules.connectorIconImage(root.connector.iconName) : ""
    readonly property color accent: DesignColors.asset("accent", Environment.colorScheme)

    objectName: "connectorBadge"
    width: size
    height: size
    radius: size / 2
    color: "white"
    clip: true
    Accessible.ignored: true

    Loader {
        anchors.centerIn: parent
        active: root.hasLogo
        sourceComponent: ConnectorLogo {
            id: logo
            url: root.logoUrl // qmllint disable unqualified
            size: root.innerSize // qmllint disable unqualified
            showsPlaceholder: false
            placeholderTint: root.accent // qmllint disable unqualified
            // A property whose name starts with "on" reads as a signal handler in a plain binding.
            Component.onCompleted: logo.onLightPlate = true
        }
    }

    Image {
        objectName: "connectorBadgeIcon"
        anchors.centerIn: parent
        visible: !root.hasLogo
        width: root.innerSize
        height: root.innerSize
        fillMode: Image.PreserveAspectFit
        cache: false
        sourceSize: Qt.size(Math.ceil(2 * root.innerSize), Math.ceil(2 * root.innerSize)) // qmllint disable type
        source: root.hasLogo || root.iconImage === "" ? "" : Lumar.templateIcon(AppTheme.theme.iconSource(root.iconImage), root.accent)
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 1
        border.color: DesignColors.asset("borderColorSubtle", Environment.colorScheme)
    }
}
