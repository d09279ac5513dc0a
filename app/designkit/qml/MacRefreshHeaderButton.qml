import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import PlatformUI
import LumarUI
import Vorla.DesignKit

// The refresh button of a sheet header for an offer (`refresh`, a macFlowRefresh): the
// "ic_refresh_cw" icon on a 36-point glass disc, or a small spinner while the offer's runner is
// refreshing. Disabled while the offer is disabled or refreshing; a press runs the offer.
// Tooltip: the offer's help; spoken "Refreshing" or "Refresh".
T.AbstractButton {
    id: root
    objectName: "macRefreshHeaderButton"

    property macFlowRefresh refresh
    readonly property bool isRefreshing: root.refresh.runner !== null && root.refresh.runner.isRefreshing

    implicitWidth: 36
    implicitHeight: 36
    padding: 0
    enabled: !root.refresh.isDisabled && !root.isRefreshing
    containmentMask: CircleHitShape { target: root }
    Accessible.role: Accessible.Button
    Accessible.name: DesignKit.localized(root.isRefreshing ? "Refreshing" : "Refresh")
    ToolTip.text: root.refresh.help
    ToolTip.visible: root.hovered && root.refresh.help.length > 0
    ToolTip.delay: 500

    background: MacControlGlass {
        pressed: root.pressed
        hovered: root.hovered
    }

    contentItem: Item {
        Image {
            objectName: "refreshIcon"
            anchors.centerIn: parent
            width: 20
            height: 20
            visible: !root.isRefreshing
            fillMode: Image.PreserveAspectFit
            cache: false
            sourceSize: Qt.size(20, 20) // qmllint disable type
            source: Lumar.templateIcon(AppTheme.theme.iconSource("ic_refresh_cw"),
                                       DesignColors.asset("primaryTextColor", Environment.colorScheme))
            Accessible.ignored: true
        }

        CircularProgressView {
            objectName: "refreshSpinner"
            anchors.centerIn: parent
            width: 20
            height: 20
            isCompact: true
            visible: root.isRefreshing
            tintColor: DesignColors.asset("primaryTextColor", Environment.colorScheme)
            Accessible.ignored: true
        }
    }

    onClicked: root.refresh.run()
}
