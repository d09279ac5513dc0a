import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit

// The face of a document tile: "ic_file" (20 × s, "accent") and the file name (Figtree 13 × s,
// "primaryTextColor", one line, shortened in the middle) 8 apart, inset 12 at the leading edge
// and 12 at the trailing one (16 × s + 16 with room for the remove badge), 56 tall, at most
// 160 × s wide (plus 16 × s + 4 with that room), in a 1-point "borderColorSubtle" outline of
// radius 16. Spoken "Document: " and the name.
// Inputs in order: fileName, reservesRemoveBadge.
Item {
    id: root

    property string fileName
    property bool reservesRemoveBadge: false

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property real leadingPadding: 12
    readonly property real trailingPadding: root.reservesRemoveBadge ? 16 * root.s + 16 : 12
    readonly property real maximumWidth: 160 * root.s + (root.reservesRemoveBadge ? 16 * root.s + 4 : 0)

    objectName: "documentTileLabel"
    implicitWidth: Math.min(root.maximumWidth, root.leadingPadding + icon.width + 8 + name.implicitWidth + root.trailingPadding)
    implicitHeight: 56
    width: root.implicitWidth
    height: 56

    Accessible.role: Accessible.StaticText
    Accessible.name: DesignKit.localized("Document: ") + root.fileName

    Image {
        id: icon
        objectName: "documentTileIcon"
        x: root.leadingPadding
        anchors.verticalCenter: parent.verticalCenter
        width: 20 * root.s
        height: 20 * root.s
        fillMode: Image.PreserveAspectFit
        sourceSize: Qt.size(Math.ceil(40 * root.s), Math.ceil(40 * root.s)) // qmllint disable type
        source: Lumar.templateIcon(AppTheme.theme.iconSource("ic_file"), DesignColors.asset("accent", root.scheme))
        Accessible.ignored: true
    }

    Text {
        id: name
        objectName: "documentTileName"
        anchors.left: icon.right
        anchors.leftMargin: 8
        anchors.right: parent.right
        anchors.rightMargin: root.trailingPadding
        anchors.verticalCenter: parent.verticalCenter
        text: root.fileName
        textFormat: Text.PlainText
        font: DesignKit.font("Figtree-Regular", 13 * root.s)
        color: DesignColors.asset("primaryTextColor", root.scheme)
        elide: Text.ElideMiddle
        maximumLineCount: 1
        Accessible.ignored: true
    }

    Rectangle {
        objectName: "documentTileOutline"
        anchors.fill: parent
        radius: 16
        color: "transparent"
        border.width: 1
        border.color: DesignColors.asset("borderColorSubtle", root.scheme)
    }
}
