import QtQuick
import QtQuick.Controls
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit

// The input bar's remove badge of a pending attachment: the "ic_x" template icon fitted into
// 16 × s points, padded 4, on a thin translucent circle, in "primaryTextColor"; the button
// padded 4 more and spoken "Remove attachment".
AbstractButton {
    id: root

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme

    objectName: "removeAttachmentBadge"
    padding: 4
    implicitWidth: 16 * root.s + 16
    implicitHeight: 16 * root.s + 16
    Accessible.role: Accessible.Button
    Accessible.name: DesignKit.localized("Remove attachment")

    background: null
    contentItem: Item {
        Rectangle {
            anchors.centerIn: parent
            width: 16 * root.s + 8
            height: width
            radius: width / 2
            color: DesignKit.withOpacity(DesignColors.asset("foregroundColor", root.scheme), 0.6)
            border.width: 1
            border.color: DesignColors.asset("borderColorSubtle", root.scheme)

            Image {
                anchors.centerIn: parent
                width: 16 * root.s
                height: 16 * root.s
                cache: false
                sourceSize: Qt.size(32, 32) // qmllint disable type
                fillMode: Image.PreserveAspectFit
                source: Lumar.templateIcon(AppTheme.theme.iconSource("ic_x"), DesignColors.asset("primaryTextColor", root.scheme))
                Accessible.ignored: true
            }
        }
    }
}
