import QtQuick
import QtQuick.Controls
import Vorla.Shell

// The share menu: one item per choice ("Copy", "Email"), opened centred under its anchor's
// bounds, or over them when the window has no room below (or at a point), and kept inside the
// window; a choice shares the text and closes the menu, which then goes away. Its `title` (not
// drawn) names it for readers as the control that opened it.
Menu {
    id: menu

    property string sharedText
    property var choices: []
    property real anchorX: 0
    property real anchorY: 0
    property real anchorWidth: 0
    property real anchorHeight: 0

    objectName: "macSharePicker"
    readonly property real roomWidth: menu.parent ? menu.parent.width : 0
    readonly property real roomHeight: menu.parent ? menu.parent.height : 0
    readonly property bool fitsBelow: menu.anchorY + menu.anchorHeight + menu.height <= menu.roomHeight
                                      || menu.anchorY < menu.height

    x: Math.max(0, Math.min(menu.anchorX + (menu.anchorWidth - menu.width) / 2, menu.roomWidth - menu.width))
    y: menu.fitsBelow ? menu.anchorY + menu.anchorHeight : menu.anchorY - menu.height
    onClosed: menu.destroy()

    // Each item carries its choice and the text it shares.
    Repeater {
        model: menu.choices.map(choice => ({ choice: choice, sharedText: menu.sharedText }))
        delegate: MenuItem {
            required property var modelData
            objectName: "shareChoice"
            text: modelData.choice
            onTriggered: MacShare.choose(modelData.choice, modelData.sharedText)
        }
    }
}
