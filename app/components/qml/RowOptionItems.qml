import QtQuick
import QtQuick.Controls
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components

// One menu entry per option of `options`, in order (declared inside a Menu, whose entries the
// repeater's items become): the option's title with its template icon; choosing it runs the
// option's action. Qt's menus have no destructive role,
// so destructive entries are drawn in "errorColor". The same list serves a row's options menu
// and its context menu.
// Inputs in order: options.
Repeater {
    id: root

    // The options as the caller's list (a list property or an array of RowOption).
    property var options: []

    model: root.options

    delegate: MenuItem {
        id: entry

        required property RowOption modelData
        readonly property color tone: DesignColors.asset(entry.modelData.isDestructive ? "errorColor" : "primaryTextColor", Environment.colorScheme)

        objectName: "rowOptionEntry"
        text: entry.modelData.title
        onTriggered: entry.modelData.trigger()

        // The template brings no content of its own to defer to.
        contentItem: Row { // qmllint disable deferred-property-id
            spacing: 8

            Image {
                anchors.verticalCenter: parent.verticalCenter
                width: 16 * MacTextSize.scale
                height: width
                visible: entry.modelData.icon.length > 0
                fillMode: Image.PreserveAspectFit
                cache: false
                sourceSize: Qt.size(width, height) // qmllint disable type
                source: entry.modelData.icon.length > 0 ? Lumar.templateIcon(AppTheme.theme.iconSource(entry.modelData.icon), entry.tone) : ""
            }

            Text {
                objectName: "rowOptionTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: entry.modelData.title
                textFormat: Text.PlainText
                font: DesignKit.font("Figtree-Regular", 14 * MacTextSize.scale)
                color: entry.tone
                Accessible.ignored: true
            }
        }
    }
}
