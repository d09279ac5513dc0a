import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit

// One of the model card's icon buttons: the template image `icon` in `tint`, fitted into 20 × s,
// centred in a square of 36 × s but never more than 44, on a filled "borderColorSubtle" circle
// that fills the square; the whole square takes clicks. Read as `label`.
// Inputs in order: icon, tint, label, onClicked (the signal `clicked`).
Item {
    id: root

    property string icon
    property color tint
    property string label
    signal clicked()

    readonly property real s: MacTextSize.scale

    implicitWidth: Math.min(36 * root.s, 44)
    implicitHeight: root.implicitWidth
    width: implicitWidth
    height: implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: root.label
    // Qt's press action of a button calls it, the one "Press" a reader is offered (a press
    // handler beside it listed a second).
    function accessiblePressAction() {
        root.clicked()
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: DesignColors.asset("borderColorSubtle", Environment.colorScheme)
    }

    Image {
        objectName: "modelCardIconImage"
        anchors.centerIn: parent
        width: 20 * root.s
        height: 20 * root.s
        fillMode: Image.PreserveAspectFit
        cache: false
        sourceSize: Qt.size(width, height) // qmllint disable type
        source: root.icon.length > 0 ? Lumar.templateIcon(AppTheme.theme.iconSource(root.icon), root.tint) : ""
    }

    MouseArea {
        anchors.fill: parent
        onClicked: root.clicked()
    }
}
