import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components

// A plus (fitted into 16 × s) in a dashed ring along the inside of a `size` square: width 2,
// dashes 4 on and 4 off from phase 0, butt ends; both "accent", or "secondaryTextColor" when
// not enabled. Decoration only.
// Inputs in order: size, isEnabled.
Item {
    id: root

    property real size: 36
    property bool isEnabled: true

    readonly property color tint: DesignColors.asset(root.isEnabled ? "accent" : "secondaryTextColor", Environment.colorScheme)

    objectName: "addPersonAvatar"
    implicitWidth: root.size
    implicitHeight: root.size
    width: root.size
    height: root.size
    Accessible.ignored: true

    Image {
        objectName: "addPersonPlus"
        anchors.centerIn: parent
        width: 16 * MacTextSize.scale
        height: width
        fillMode: Image.PreserveAspectFit
        cache: false
        sourceSize: Qt.size(width, height) // qmllint disable type
        source: Lumar.templateIcon(AppTheme.theme.iconSource("ic_plus"), root.tint)
    }

    // QPainter's dash lengths count stroke widths: 4 on and 4 off at width 2 is [2, 2].
    DashedRing {
        objectName: "addPersonRing"
        anchors.fill: parent
        color: root.tint
        lineWidth: 2
        dashPattern: [2, 2]
    }
}
