import QtQuick
import LumarUI
import Vorla.Shell
import Vorla.DesignKit

// A compact tag: the optional template `icon` (12 × s, in `iconTint`, else
// `foregroundColor`) and `text` in Figtree Bold 10 × s on one line, never shortened, 4 apart,
// inset 6 × s at the sides and 3 × s above and below, on `backgroundColor` in a rounded
// rectangle of 6 × s outlined in `foregroundColor`.
// Read as its text (or the caller's `Accessible.name`), with the caller's `Accessible.description`,
// on the label: this item is none of a reader's own.
// Inputs in order: text, foregroundColor, backgroundColor, icon, iconTint.
Item {
    id: root

    property string text
    property color foregroundColor
    property color backgroundColor
    property var icon: null
    property var iconTint: null

    readonly property real s: MacTextSize.scale
    readonly property bool hasIcon: root.icon !== null && root.icon !== undefined
    readonly property color iconColor: root.iconTint !== null && root.iconTint !== undefined ? root.iconTint : root.foregroundColor

    Accessible.ignored: true
    implicitWidth: row.implicitWidth + 12 * root.s
    implicitHeight: row.implicitHeight + 6 * root.s

    Rectangle {
        objectName: "chipBackground"
        anchors.fill: parent
        radius: 6 * root.s
        color: root.backgroundColor
        border.color: root.foregroundColor
        border.width: 1
    }

    Row {
        id: row
        objectName: "chipRow"
        x: 6 * root.s
        y: 3 * root.s
        spacing: 4

        Image {
            objectName: "chipIcon"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.hasIcon
            width: 12 * root.s
            height: 12 * root.s
            fillMode: Image.PreserveAspectFit
            cache: false
            sourceSize: Qt.size(12 * root.s, 12 * root.s) // qmllint disable type
            source: root.hasIcon ? Lumar.templateIcon(AppTheme.theme.iconSource(root.icon), root.iconColor) : ""
            Accessible.ignored: true
        }

        Text {
            objectName: "chipLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            textFormat: Text.PlainText
            maximumLineCount: 1
            font: DesignKit.font("Figtree-Bold", 10 * root.s)
            color: root.foregroundColor
            Accessible.role: Accessible.StaticText
            Accessible.name: root.Accessible.name !== "" ? root.Accessible.name : root.text
            Accessible.description: root.Accessible.description
        }
    }
}
