import QtQuick
import QtQuick.Controls
import Vorla.Shell

// One entry of the menu bar with its key: the title at the leading end and the key at the
// trailing end as this desktop writes it ("Shift+Ctrl+N"), and the key acting while the entry is
// enabled, in every window of the application (the menu bar's keys work wherever the
// application has the focus) unless `keyContext` says otherwise. An entry whose key an element
// of its own takes (`ownsKey` false) only shows it.
// Inputs in order: keys (Qt's portable form, "Ctrl+Shift+N"; empty: no key), keyContext,
// ownsKey.
MenuItem {
    id: entry

    property string keys: ""
    property int keyContext: Qt.ApplicationShortcut
    property bool ownsKey: true

    contentItem: Item { // qmllint disable deferred-property-id
        implicitWidth: title.implicitWidth + (keyText.text.length > 0 ? 32 + keyText.implicitWidth : 0)
        implicitHeight: Math.max(title.implicitHeight, keyText.implicitHeight)

        Text {
            id: title
            objectName: "menuEntryTitle"
            anchors.left: parent.left
            anchors.right: keyText.left
            anchors.rightMargin: keyText.text.length > 0 ? 32 : 0
            anchors.verticalCenter: parent.verticalCenter
            text: entry.text
            textFormat: Text.PlainText
            font: entry.font
            color: entry.palette.windowText
            elide: Text.ElideRight
        }
        Text {
            id: keyText
            objectName: "menuEntryKey"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: MacKeyText.of(entry.keys)
            textFormat: Text.PlainText
            font: entry.font
            color: entry.palette.windowText
            opacity: 0.7
        }
    }

    Shortcut {
        objectName: "menuEntryShortcut"
        sequence: entry.keys
        context: entry.keyContext
        enabled: entry.ownsKey && entry.enabled && entry.keys.length > 0
        onActivated: entry.triggered()
    }
}
