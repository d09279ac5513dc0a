import QtQuick
import QtQuick.Controls
import LumarUI

// A text field's right-click menu: put it inside the field (it fills its parent) or give it the
// field. A right press on the field gives the field the keyboard and opens, at the pointer, Undo,
// Redo, Cut, Copy, Paste, Delete and Select All, each with its key and each enabled only when it
// can act on the field as it was then (LumarTextCommands). An entry acts on the field, with the
// keyboard back in it; however the menu closes, the keyboard stays in the field. Left presses
// and everything else reach the field as before. `clipboard` runs Cut, Copy and Paste in the
// field's place (the composer's text view).
// Inputs in order: field (the parent unless given), clipboard.
Item {
    id: root
    objectName: "textMenuArea"

    property Item field: root.parent
    property QtObject clipboard: null

    anchors.fill: parent

    LumarTextCommands {
        id: commands
        field: root.field
        clipboard: root.clipboard
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onPressed: mouse => {
            commands.capture()
            menu.popup(mouse.x, mouse.y)
        }
    }

    Menu {
        id: menu
        objectName: "textMenu"
        onClosed: commands.keepKeyboard()

        TextMenuEntry {
            objectName: "textMenuUndo"
            text: qsTr("Undo")
            shownKey: "Ctrl+Z"
            enabled: commands.canUndo
            onTriggered: commands.undo()
        }
        TextMenuEntry {
            objectName: "textMenuRedo"
            text: qsTr("Redo")
            shownKey: "Shift+Ctrl+Z"
            enabled: commands.canRedo
            onTriggered: commands.redo()
        }
        MenuSeparator { }
        TextMenuEntry {
            objectName: "textMenuCut"
            text: qsTr("Cut")
            shownKey: "Ctrl+X"
            enabled: commands.canCut
            onTriggered: commands.cut()
        }
        TextMenuEntry {
            objectName: "textMenuCopy"
            text: qsTr("Copy")
            shownKey: "Ctrl+C"
            enabled: commands.canCopy
            onTriggered: commands.copy()
        }
        TextMenuEntry {
            objectName: "textMenuPaste"
            text: qsTr("Paste")
            shownKey: "Ctrl+V"
            enabled: commands.canPaste
            onTriggered: commands.paste()
        }
        TextMenuEntry {
            objectName: "textMenuDelete"
            text: qsTr("Delete")
            shownKey: "Delete"
            enabled: commands.canDelete
            onTriggered: commands.remove()
        }
        MenuSeparator { }
        TextMenuEntry {
            objectName: "textMenuSelectAll"
            text: qsTr("Select All")
            shownKey: "Ctrl+A"
            enabled: commands.canSelectAll
            onTriggered: commands.selectAll()
        }
    }

    // An entry: its title at the leading end, its key (as this desktop writes it) at the
    // trailing end, both dimmed while it cannot act. The field answers the key itself.
    component TextMenuEntry: MenuItem {
        id: entry

        property string shownKey

        readonly property color textColor: entry.highlighted ? entry.palette.highlightedText : entry.palette.windowText

        contentItem: Item { // qmllint disable deferred-property-id
            implicitWidth: title.implicitWidth + 32 + keyText.implicitWidth
            implicitHeight: Math.max(title.implicitHeight, keyText.implicitHeight)
            opacity: entry.enabled ? 1 : 0.45

            Text {
                id: title
                objectName: "textMenuEntryTitle"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: entry.text
                textFormat: Text.PlainText
                font: entry.font
                color: entry.textColor
                Accessible.ignored: true
            }
            Text {
                id: keyText
                objectName: "textMenuEntryKey"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: entry.shownKey
                textFormat: Text.PlainText
                font: entry.font
                color: entry.textColor
                opacity: 0.7
                Accessible.ignored: true
            }
        }
    }
}
