import QtQuick
import QtQuick.Controls
import Vorla.Shell

// The share menu: one item per choice ("Copy", "Email"), opened under its anchor's bounds (or
// at a point); a choice shares the text and closes the menu, which then goes away.
Menu {
    id: menu

    property string sharedText
    property var choices: []
    property real anchorX: 0
    property real anchorY: 0
    property real anchorWidth: 0
    property real anchorHeight: 0

    objectName: "macSharePicker"
    x: menu.anchorX
    y: menu.anchorY + menu.anchorHeight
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
