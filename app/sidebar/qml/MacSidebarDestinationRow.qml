import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Sidebar

// One destination of the sidebar: the template `icon` (20 × s square, "primaryTextColor"), 12
// apart the `title` (Figtree Bold 17 × s, "primaryTextColor"), and at the trailing end the
// "errorColor" AttentionDot while `needsAttention`; padded 2 leading, 4 trailing, 8 above and
// below, the full width. Read out by the row that holds it (one accessible element per
// destination), not on its own.
// Inputs in order: title, icon, needsAttention.
Item {
    id: root
    objectName: "macSidebarDestinationRow"

    property string title
    property string icon
    property bool needsAttention: false

    readonly property var metrics: MacSidebarChrome.destination(MacTextSize.scale)
    readonly property int scheme: Environment.colorScheme

    width: parent ? parent.width : implicitWidth
    implicitWidth: 2 + row.implicitWidth + 4
    implicitHeight: 8 + row.implicitHeight + 8
    Accessible.ignored: true

    Row {
        id: row
        x: 2
        y: 8
        width: root.width - 2 - 4
        spacing: 12

        Image {
            objectName: "destinationIcon"
            anchors.verticalCenter: parent.verticalCenter
            width: root.metrics.iconSide
            height: root.metrics.iconSide
            fillMode: Image.PreserveAspectFit
            cache: false
            sourceSize: Qt.size(root.metrics.iconSide, root.metrics.iconSide) // qmllint disable type
            source: root.icon.length > 0 ? Lumar.templateIcon(AppTheme.theme.iconSource(root.icon), DesignColors.asset("primaryTextColor", root.scheme)) : ""
            Accessible.ignored: true
        }

        Text {
            objectName: "destinationTitle"
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - root.metrics.iconSide - 12 - (dot.visible ? dot.width + 12 : 0)
            text: root.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: DesignKit.font("Figtree-Bold", root.metrics.titleSize)
            color: DesignColors.asset("primaryTextColor", root.scheme)
            Accessible.ignored: true
        }

        AttentionDot {
            id: dot
            anchors.verticalCenter: parent.verticalCenter
            visible: root.needsAttention
            color: DesignColors.asset("errorColor", root.scheme)
        }
    }
}
