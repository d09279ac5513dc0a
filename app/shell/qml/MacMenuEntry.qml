import QtQuick
import QtQuick.Controls
import Vorla.Shell

// One entry of the menu bar, with or without a key: the title at the leading end and the key at
// the trailing end as this desktop writes it ("Shift+Ctrl+N"), and the key acting while the entry
// is enabled, in every window of the application (the menu bar's keys work wherever the
// application has the focus) unless `keyContext` says otherwise. An entry whose key an element
// of its own takes (`ownsKey` false) only shows it.
// What the entry draws (its title, key and highlight) is made when its menu first opens and
// kept: the window's menus hold some forty entries, and none of them is drawn on the window's
// first frame. The key works from the start. `moreKeys` act as the key does, where it does, and
// are not shown (this desktop's other keys for the same entry).
// The key acts on nothing beneath a sheet or an alert, unless `actsUnderModalLayers` says it
// acts whatever is open (Quit, as this desktop's applications quit under any dialog of theirs).
// Inputs in order: keys (Qt's portable form, "Ctrl+Shift+N"; empty: no key), moreKeys (a list of
// the same form), keyContext, ownsKey, actsUnderModalLayers.
MenuItem {
    id: entry

    property string keys: ""
    property var moreKeys: []
    property int keyContext: Qt.ApplicationShortcut
    property bool ownsKey: true
    property bool actsUnderModalLayers: false

    // Whether the entry's menu has been open: from then on the entry is drawn.
    property bool drawn: false
    readonly property bool menuShown: entry.menu !== null && entry.menu.visible
    onMenuShownChanged: {
        if (entry.menuShown)
            entry.drawn = true
    }
    Component.onCompleted: {
        if (entry.menuShown)
            entry.drawn = true
    }
    // The text's colour: the highlighted one while the pointer or the keyboard is on the entry.
    readonly property color textColor: entry.down || entry.highlighted ? entry.palette.highlightedText
                                                                       : entry.palette.windowText

    // The menus' entries are neither checkable nor submenus.
    indicator: null
    arrow: null
    background: Loader {
        active: entry.drawn
        sourceComponent: Rectangle {
            implicitWidth: 200
            implicitHeight: 20
            color: entry.palette.highlight // qmllint disable unqualified
            visible: entry.down || entry.highlighted // qmllint disable unqualified
        }
    }
    contentItem: Loader { // qmllint disable deferred-property-id
        active: entry.drawn
        sourceComponent: Item {
            implicitWidth: title.implicitWidth + (keyText.text.length > 0 ? 32 + keyText.implicitWidth : 0)
            implicitHeight: Math.max(title.implicitHeight, keyText.implicitHeight)

            Text {
                id: title
                objectName: "menuEntryTitle"
                anchors.left: parent.left
                anchors.right: keyText.left
                anchors.rightMargin: keyText.text.length > 0 ? 32 : 0
                anchors.verticalCenter: parent.verticalCenter
                text: entry.text // qmllint disable unqualified
                textFormat: Text.PlainText
                font: entry.font // qmllint disable unqualified
                color: entry.textColor // qmllint disable unqualified
                elide: Text.ElideRight
                Accessible.ignored: true
            }
            Text {
                id: keyText
                objectName: "menuEntryKey"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: MacKeyText.of(entry.keys) // qmllint disable unqualified
                textFormat: Text.PlainText
                font: entry.font // qmllint disable unqualified
                color: entry.textColor // qmllint disable unqualified
                opacity: 0.7
                Accessible.ignored: true
            }
        }
    }

    Shortcut {
        objectName: "menuEntryShortcut"
        // Read by the application's key rule for the layers (its name is the rule's).
        readonly property bool actsUnderModalLayers: entry.actsUnderModalLayers
        sequences: entry.keys.length > 0 ? entry.moreKeys.concat([entry.keys]) : []
        context: entry.keyContext
        enabled: entry.ownsKey && entry.enabled && entry.keys.length > 0
        onActivated: entry.triggered()
    }
}
