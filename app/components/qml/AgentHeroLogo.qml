import QtQuick
import PlatformUI
import LumarUI
import Vorla.DesignKit
import Vorla.Components

// An agent's large logo in a `size` square, whatever the text size: the generic icon as an
// "accent" template at half the size on "accent" at 15 % (corners 12); Grok's mark as a
// template in "primaryTextColor" on nothing; any other icon as its full-colour picture with
// corners of 12. Decoration only.
// Inputs in order: icon, size.
Item {
    id: root

    property string icon
    property real size: 44

    readonly property int kind: Components.agentLogoKind(root.icon)
    readonly property int scheme: Environment.colorScheme

    objectName: "agentHeroLogo"
    implicitWidth: root.size
    implicitHeight: root.size
    width: root.size
    height: root.size
    Accessible.ignored: true

    Rectangle {
        objectName: "agentHeroPlate"
        anchors.fill: parent
        radius: 12
        visible: root.kind === 0
        color: DesignKit.withOpacity(DesignColors.asset("accent", root.scheme), 0.15)
    }

    Image {
        objectName: "agentHeroImage"
        anchors.centerIn: parent
        visible: root.kind !== 2
        width: root.kind === 0 ? root.size * 0.5 : root.size
        height: width
        fillMode: Image.PreserveAspectFit
        cache: false
        sourceSize: Qt.size(width, height) // qmllint disable type
        source: root.kind === 2 ? "" : Lumar.templateIcon(AppTheme.theme.iconSource(root.icon),
                                                          DesignColors.asset(root.kind === 0 ? "accent" : "primaryTextColor", root.scheme))
    }

    RoundedPicture {
        objectName: "agentHeroPicture"
        anchors.fill: parent
        visible: root.kind === 2
        radius: 12
        source: root.kind === 2 ? Components.pictureSource(root.icon) : ""
    }
}
