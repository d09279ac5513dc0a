import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit

// A one-message row of the agents cards: `text` (Figtree Regular 15 × s, secondary, wrapping
// rather than shortened), a flexible space of at least 8 and the caller's `trailing` view, 8
// apart; 14 by 12 of padding, as wide as offered, at least 44 high.
// Inputs in order: text, trailing (a component, or none).
Item {
    id: root

    property string text
    property Component trailing: null

    readonly property real s: MacTextSize.scale

    objectName: "agentsCardMessage"
    width: parent ? parent.width : implicitWidth
    implicitWidth: 28 + message.implicitWidth + 8 + (trailingView.width > 0 ? trailingView.width + 8 : 0)
    implicitHeight: Math.max(44, 24 + Math.max(message.implicitHeight, trailingView.height))

    Text {
        id: message
        objectName: "agentsCardMessageText"
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, Math.max(0, root.width - 28 - 8 - (trailingView.width > 0 ? trailingView.width + 8 : 0)))
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: DesignKit.font("Figtree-Regular", 15 * root.s)
        color: DesignColors.asset("secondaryTextColor", Environment.colorScheme)
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Loader {
        id: trailingView
        objectName: "agentsCardMessageTrailing"
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: root.trailing
    }
}
