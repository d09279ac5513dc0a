import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit

// A rule, the label (Figtree 12 × s, "secondaryTextColor", one line at its ideal width) and a
// second rule, 12 apart, the rules 1 point high in "borderColorSubtle" sharing what the label
// leaves; 4 above and below. Spoken as the label alone.
// Inputs in order: label.
Item {
    id: root

    property string label

    readonly property int scheme: Environment.colorScheme

    objectName: "contextDivider"
    implicitWidth: text.implicitWidth + 24
    implicitHeight: text.implicitHeight + 8
    Accessible.role: Accessible.StaticText
    Accessible.name: root.label

    Rectangle {
        objectName: "dividerRule"
        anchors.left: parent.left
        anchors.right: text.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        height: 1
        color: DesignColors.asset("borderColorSubtle", root.scheme)
    }

    Text {
        id: text
        objectName: "dividerLabel"
        anchors.centerIn: parent
        text: root.label
        textFormat: Text.PlainText
        wrapMode: Text.NoWrap
        font: DesignKit.font("Figtree-Regular", 12 * MacTextSize.scale)
        color: DesignColors.asset("secondaryTextColor", root.scheme)
        Accessible.ignored: true
    }

    Rectangle {
        objectName: "dividerRule"
        anchors.left: text.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        height: 1
        color: DesignColors.asset("borderColorSubtle", root.scheme)
    }
}
