import QtQuick
import Vorla.DesignKit
import Vorla.Reply

// A weather glyph on a disc of its tint at 16 %: `style` ({assetName, tint} of
// ToolCardRules.weatherIconStyle), the glyph `iconSize` square on the `badgeSize` disc. Hidden
// from assistive technologies.
// Inputs in order: style, badgeSize, iconSize.
Item {
    id: root

    property var style: ({ assetName: "ic_cloud_sun", tint: "gray" })
    property real badgeSize: 44
    property real iconSize: 24

    objectName: "weatherConditionIcon"
    width: root.badgeSize
    height: root.badgeSize
    Accessible.ignored: true

    Rectangle {
        objectName: "weatherConditionDisc"
        anchors.fill: parent
        radius: width / 2
        color: DesignKit.withOpacity(root.style.tint, 0.16)
    }

    TemplateIcon {
        objectName: "weatherConditionGlyph"
        anchors.centerIn: parent
        iconName: root.style.assetName
        color: root.style.tint
        side: root.iconSize
    }
}
