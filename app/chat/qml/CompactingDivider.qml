import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit

// While the conversation is compacted: an "accent" rule, a small spinner and "Compacting…"
// (Figtree 12 × s, "accent") 8 apart, and a second rule, 12 apart; 4 above and below. Spoken
// "Compacting conversation".
Item {
    id: root

    readonly property int scheme: Environment.colorScheme
    readonly property color accent: DesignColors.asset("accent", root.scheme)

    objectName: "compactingDivider"
    implicitWidth: inner.implicitWidth + 24
    implicitHeight: inner.implicitHeight + 8
    Accessible.role: Accessible.StaticText
    Accessible.name: DesignKit.localized("Compacting conversation")

    Rectangle {
        anchors.left: parent.left
        anchors.right: inner.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        height: 1
        color: root.accent
    }

    Row {
        id: inner
        anchors.centerIn: parent
        spacing: 8

        BusyIndicator {
            objectName: "compactingSpinner"
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            running: root.visible
            palette.dark: root.accent
            Accessible.ignored: true
        }

        Text {
            textFormat: Text.PlainText
            objectName: "compactingLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: DesignKit.localized("Compacting…")
            font: DesignKit.font("Figtree-Regular", 12 * MacTextSize.scale)
            color: root.accent
            Accessible.ignored: true
        }
    }

    Rectangle {
        anchors.left: inner.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        height: 1
        color: root.accent
    }
}
