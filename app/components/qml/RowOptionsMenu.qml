import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components

// A row's additional commands behind an ellipsis at its trailing end: "ic_ellipsis" fitted
// into 20 × s in "secondaryTextColor", centred in a square of 20 × s + 8 that takes the clicks
// everywhere and shows the hover circle; it keeps its size. A click opens the menu of
// `options` (none: an empty menu). Disabled it opens nothing and shows no highlight, and still
// carries its spoken label, which is also its tooltip.
// Inputs in order: accessibilityLabel, options, isDisabled.
Item {
    id: root

    property string accessibilityLabel
    property list<RowOption> options
    property bool isDisabled: false

    readonly property real s: MacTextSize.scale
    readonly property real side: 20 * root.s + 8
    readonly property alias menuOpen: menu.opened
    // The tooltip is the spoken label, shown while the pointer rests on the square, disabled or not.
    readonly property string toolTip: root.accessibilityLabel
    readonly property bool showsToolTip: tipHover.hovered && root.toolTip.length > 0

    objectName: "rowOptionsMenu"
    implicitWidth: root.side
    implicitHeight: root.side
    width: root.side
    height: root.side

    ToolTip.text: root.toolTip
    ToolTip.visible: root.showsToolTip
    ToolTip.delay: 600

    HoverHandler {
        id: tipHover
    }

    T.AbstractButton {
        id: button
        objectName: "rowOptionsButton"
        anchors.fill: parent
        padding: 0
        enabled: !root.isDisabled
        Accessible.role: Accessible.ButtonMenu
        Accessible.name: root.accessibilityLabel

        onClicked: MenuPlacement.popup(menu, button)

        background: MacMenuButtonHover {}

        // The template brings no content of its own to defer to.
        contentItem: Item { // qmllint disable deferred-property-id
            Image {
                objectName: "rowOptionsImage"
                anchors.centerIn: parent
                width: 20 * root.s
                height: 20 * root.s
                fillMode: Image.PreserveAspectFit
                cache: false
                sourceSize: Qt.size(width, height) // qmllint disable type
                source: Lumar.templateIcon(AppTheme.theme.iconSource("ic_ellipsis"),
                                           DesignColors.asset("secondaryTextColor", Environment.colorScheme))
                Accessible.ignored: true
            }
        }
    }

    Menu {
        id: menu
        objectName: "rowOptionsPopup"

        RowOptionItems {
            options: root.options
        }
    }
}
