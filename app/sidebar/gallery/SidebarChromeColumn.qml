import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Composer
import Vorla.Shell
import Vorla.Sidebar

// One scheme's worth: the destination card (Home hovered, Agents selected, Settings needing
// attention), a lone search result, a group of three chats with the middle one selected, the
// search field beside both update pills, and toolbar buttons with and without the dot.
WithScreenBackground {
    id: column

    required property int scheme
    readonly property var destinations: [
        { kind: "home", title: "Home", icon: "ic_house", attention: false },
        { kind: "connectors", title: "Connectors", icon: "ic_blocks", attention: false },
        { kind: "agents", title: "Agents", icon: "ic_bot", attention: false },
        { kind: "settings", title: "Settings", icon: "ic_settings", attention: true }
    ]
    readonly property var hovered: ({ kind: "home" })
    readonly property var selected: ({ kind: "agents" })
    // What the pill reads of the updater, for each case.
    readonly property var foundUpdate: ({ pendingUpdate: "found", pillTitle: "Update Vorla" })
    readonly property var readyUpdate: ({ pendingUpdate: "ready", pillTitle: "Relaunch to update" })

    Environment.colorScheme: column.scheme
    width: 380

    Column {
        x: 0
        y: 16
        width: 300
        spacing: 16

        Column {
            width: parent.width
            Repeater {
                model: column.destinations
                MacSidebarRow {
                    required property var modelData
                    required property int index
                    width: 300
                    height: destination.implicitHeight
                    item: ({ kind: modelData.kind })
                    isFirst: index === 0
                    isLast: index === column.destinations.length - 1
                    hoveredItem: column.hovered
                    isSelected: MacSidebarChrome.sameItem(column.selected, item)
                    MacSidebarDestinationRow {
                        id: destination
                        x: 8
                        width: 268
                        title: modelData.title
                        icon: modelData.icon
                        needsAttention: modelData.attention
                    }
                }
            }
        }

        MacSidebarRow {
            objectName: column.scheme === Environment.Dark ? "darkCard" : "lightCard"
            width: 300
            height: 44
            item: ({ kind: "searchResult", id: "r1" })
            Text {
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                text: "A lone search result"
                textFormat: Text.PlainText
                font: DesignKit.font("Figtree-SemiBold", 15)
                color: DesignColors.asset("primaryTextColor", column.scheme)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Column {
            width: parent.width
            Repeater {
                model: ["Trip to Lisbon", "Groceries", "Reading list"]
                MacSidebarRow {
                    required property string modelData
                    required property int index
                    width: 300
                    height: 44
                    item: ({ kind: "chat", id: "c" + index })
                    isFirst: index === 0
                    isLast: index === 2
                    isSelected: index === 1
                    Text {
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData
                        textFormat: Text.PlainText
                        font: DesignKit.font("Figtree-SemiBold", 15)
                        color: DesignColors.asset("primaryTextColor", column.scheme)
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
        }

        Row {
            x: 8
            spacing: 8
            MacSidebarSearchField { width: 170; text: "" }
            MacSidebarUpdatePill { updater: column.foundUpdate }
        }

        MacSidebarUpdatePill { x: 8; height: 36; updater: column.readyUpdate }

        Row {
            x: 8
            spacing: 24
            ToolbarIconButton { icon: "ic_panel_left"; title: "Hide sidebar" }
            ToolbarIconButton {
                icon: "ic_panel_left"
                title: "Show sidebar"
                showsAttentionDot: true
                attentionDotColor: DesignColors.asset("errorColor", column.scheme)
            }
            ToolbarIconButton {
                icon: "ic_panel_left"
                title: "Show sidebar"
                showsAttentionDot: true
                attentionDotColor: DesignColors.asset("accent", column.scheme)
            }
            ToolbarIconButton { icon: "ic_message_circle_plus"; title: "New chat" }
        }
    }
}
