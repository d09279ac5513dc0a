import QtQuick
import QtQuick.Controls
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components

// One menu entry per option of `options`, in order, put into `menu`: the option's title with
// its template icon; choosing it runs the option's action. Qt's menus have no destructive role,
// so destructive entries are drawn in "errorColor". The same list serves a row's options menu
// and its context menu.
// Inputs in order: options (and the menu they go into).
Instantiator {
    id: root

    property list<RowOption> options
    property Menu menu: null

    readonly property int scheme: Environment.colorScheme

    model: root.options

    delegate: MenuItem {
        id: entry

        required property RowOption modelData
        readonly property color tone: DesignColors.asset(entry.modelData.isDestructive ? "errorColor" : "primaryTextColor", root.scheme)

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
                sourceSize: Qt.size(width, height) // qmllint disable
                source: entry.modelData.icon.length > 0 ? Lumar.templateIcon(AppTheme.theme.iconSource(entry.modelData.icon), entry.tone) : ""
            }

            Text {
                objectName: "rowOptionTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: entry.modelData.title
                textFormat: Text.PlainText
                font: DesignKit.font("Figtree-Regular", 14 * MacTextSize.scale)
                color: entry.tone
            }
        }
    }

    onObjectAdded: (index, object) => {
        if (root.menu !== null) root.menu.insertItem(index, object)
    }
    onObjectRemoved: (index, object) => {
        if (root.menu !== null) root.menu.removeItem(object)
    }
}
