import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Sidebar

// The sidebar bar's "Update" pill, shown while the updater knows of an update: "ic_refresh_cw"
// (16 points) and "Update" (Figtree SemiBold at the desktop's control font size, whatever the
// text-size factor) in "accent", 12 points in from both sides, the row's full height, on the
// control glass tinted "accent" at 0.15 in a capsule; its tooltip and spoken name are the
// updater's pill title. A click installs a ready update or looks for one.
// Inputs in order: updater.
T.AbstractButton {
    id: root
    objectName: "macSidebarUpdatePill"

    // The application's MacUpdater, or anything with its pendingUpdate, pillTitle and
    // checkForUpdatesOrRelaunch.
    property var updater: MacUpdater
    readonly property int scheme: Environment.colorScheme
    readonly property color tint: DesignColors.asset("accent", root.scheme)

    visible: root.updater !== null && root.updater.pendingUpdate !== "none"
    padding: 0
    leftPadding: 12
    rightPadding: 12
    implicitWidth: root.leftPadding + label.implicitWidth + root.rightPadding
    implicitHeight: 36
    Accessible.role: Accessible.Button
    Accessible.name: root.updater !== null ? root.updater.pillTitle : ""
    ToolTip.text: root.updater !== null ? root.updater.pillTitle : ""
    ToolTip.visible: root.hovered
    ToolTip.delay: 500

    background: ControlGlassSurface {
        objectName: "updatePillGlass"
        tint: DesignKit.withOpacity(root.tint, 0.15)
        pressed: root.pressed
        hovered: root.hovered
    }

    // The template brings no content of its own to defer to.
    contentItem: Item { // qmllint disable deferred-property-id
        Row {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            Image {
                objectName: "updatePillIcon"
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                fillMode: Image.PreserveAspectFit
                cache: false
                sourceSize: Qt.size(16, 16) // qmllint disable type
                source: Lumar.templateIcon(AppTheme.theme.iconSource("ic_refresh_cw"), root.tint)
                Accessible.ignored: true
            }

            Text {
                objectName: "updatePillText"
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Update")
                textFormat: Text.PlainText
                maximumLineCount: 1
                font: DesignKit.font("Figtree-SemiBold", MacSidebarChrome.controlFontSize())
                color: root.tint
                Accessible.ignored: true
            }
        }
    }

    onClicked: root.updater.checkForUpdatesOrRelaunch()
}
