import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit

// What a detail column shows while nothing is chosen, centred in all of it: the icon asset
// `icon` as a template (32 × 32 whatever the text size, "secondaryTextColor") over the title
// (Figtree Bold 17 × s, "primaryTextColor") and the message (Figtree Regular 17 × s,
// "secondaryTextColor"); no actions. Title and message are looked up in the application's
// language.
// Inputs in order: icon, title, message.
Item {
    id: root

    property string icon
    property string title
    property string message

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme

    objectName: "macCatalogEmptyDetail"
    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight
    implicitWidth: 320
    implicitHeight: block.implicitHeight

    Column {
        id: block
        objectName: "emptyDetailBlock"
        anchors.centerIn: parent
        width: Math.min(root.width - 32, 420)
        spacing: 8

        Image {
            objectName: "emptyDetailIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 32
            height: 32
            fillMode: Image.PreserveAspectFit
            cache: false
            sourceSize: Qt.size(64, 64) // qmllint disable type
            source: Lumar.templateIcon(AppTheme.theme.iconSource(root.icon), DesignColors.asset("secondaryTextColor", root.scheme))
            Accessible.ignored: true
        }

        Text {
            objectName: "emptyDetailTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: DesignKit.localized(root.title)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: DesignKit.font("Figtree-Bold", 17 * root.s)
            color: DesignColors.asset("primaryTextColor", root.scheme)
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Text {
            objectName: "emptyDetailMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: DesignKit.localized(root.message)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: DesignKit.font("Figtree-Regular", 17 * root.s)
            color: DesignColors.asset("secondaryTextColor", root.scheme)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
