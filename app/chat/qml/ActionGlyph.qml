import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Chat

// A bar button's label: the template icon (g = 16 × s square) in "accent" when selected, else
// "secondaryTextColor", centred in a 44-point square that is the hit area, over a 28-point
// circle of "accent" at 12 % when selected, else "primaryTextColor" at 6 % while the pointer
// is in the square (selection wins over hover), else clear. No animation.
// Inputs in order: icon, isSelected.
Item {
    id: root

    property string icon
    property bool isSelected: false
    readonly property bool isHovered: hover.hovered

    readonly property int scheme: Environment.colorScheme
    readonly property real glyphSize: ChatRowRules.glyphSize(MacTextSize.scale)

    objectName: "actionGlyph"
    implicitWidth: 44
    implicitHeight: 44

    HoverHandler {
        id: hover
    }

    Rectangle {
        objectName: "glyphCircle"
        anchors.centerIn: parent
        width: 28
        height: 28
        radius: 14
        color: root.isSelected ? DesignKit.withOpacity(DesignColors.asset("accent", root.scheme), 0.12)
                               : root.isHovered ? DesignKit.withOpacity(DesignColors.asset("primaryTextColor", root.scheme), 0.06)
                                                : "transparent"
    }

    TemplateImage {
        objectName: "glyphIcon"
        anchors.centerIn: parent
        width: root.glyphSize
        height: root.glyphSize
        name: root.icon
        color: DesignColors.asset(root.isSelected ? "accent" : "secondaryTextColor", root.scheme)
    }
}
