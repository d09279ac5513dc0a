import QtQuick
import QtQuick.Controls
import LumarUI
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit

// The pin context menu of a note, laid over it (anchors.fill the note): nothing unless
// `isOffered`; then a right click opens a menu with one item, `title` (shown as given) with the
// template icon "ic_pin" in the text's colour, which runs `toggle`. Left clicks pass through.
// Inputs in order: isOffered, title, toggle (a function).
Item {
    id: root

    property bool isOffered: false
    property string title
    property var toggle: null

    readonly property alias menu: menu

    objectName: "pinMenu"

    TapHandler {
        objectName: "pinMenuTap"
        acceptedButtons: Qt.RightButton
        enabled: root.isOffered
        onTapped: eventPoint => menu.popup(eventPoint.position.x, eventPoint.position.y)
    }

    Menu {
        id: menu
        objectName: "pinMenuPopup"

        MenuItem {
            id: item
            objectName: "pinMenuItem"
            readonly property color tone: DesignColors.asset("primaryTextColor", Environment.colorScheme)
            text: root.title
            enabled: root.isOffered
            onTriggered: if (root.toggle) root.toggle() // qmllint disable type

            contentItem: Row { // qmllint disable deferred-property-id
                spacing: 8

                Image {
                    objectName: "pinMenuIcon"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16 * MacTextSize.scale
                    height: width
                    fillMode: Image.PreserveAspectFit
                    cache: false
                    sourceSize: Qt.size(width, height) // qmllint disable type
                    source: Lumar.templateIcon(AppTheme.theme.iconSource("ic_pin"), item.tone)
                }

                Text {
                    objectName: "pinMenuTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.title
                    textFormat: Text.PlainText
                    font: DesignKit.font("Figtree-Regular", 14 * MacTextSize.scale)
                    color: item.tone
                    Accessible.ignored: true
                }
            }
        }
    }
}
