import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.ChatList

// In place of the conversation sections when there are none: the "ic_message_circle_plus"
// glyph (20 × s, "secondaryTextColor"), the title (Figtree Bold 17 × s) and the description
// (Figtree Regular 17 × s, "secondaryTextColor"), centred across the width and padded 40 above
// and below; with the sync needing attention, "Open Settings" below. The texts are the
// ChatList rules' (an issue of the sync, syncing, or none yet).
// Inputs in order: isSyncing, cloudSync, openSettings.
Item {
    id: root

    property bool isSyncing: false
    property var cloudSync: ({})
    signal openSettings()

    readonly property real s: MacTextSize.scale
    readonly property var content: ChatList.emptyHistory(root.isSyncing, root.cloudSync)
    readonly property color secondary: DesignColors.asset("secondaryTextColor", Environment.colorScheme)

    objectName: "chatListEmptyHistory"
    implicitWidth: 320
    implicitHeight: stack.implicitHeight + 80

    Column {
        id: stack
        y: 40
        width: root.width
        spacing: 12

        Image {
            objectName: "emptyHistoryIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 20 * root.s
            height: 20 * root.s
            fillMode: Image.PreserveAspectFit
            cache: false
            sourceSize: Qt.size(width, height) // qmllint disable type
            source: Lumar.templateIcon(AppTheme.theme.iconSource("ic_message_circle_plus"), root.secondary)
            Accessible.ignored: true
        }
        Text {
            objectName: "emptyHistoryTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.content.title
            textFormat: Text.PlainText
            font: DesignKit.font("Figtree-Bold", 17 * root.s)
            color: DesignColors.asset("primaryTextColor", Environment.colorScheme)
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "emptyHistoryDescription"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.content.description
            textFormat: Text.PlainText
            font: DesignKit.font("Figtree-Regular", 17 * root.s)
            color: root.secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        TextButton {
            objectName: "emptyHistoryOpenSettings"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.content.showsOpenSettings
            title: qsTr("Open Settings")
            font: DesignKit.font("Figtree-SemiBold", 20 * root.s)
            onAction: root.openSettings()
        }
    }
}
