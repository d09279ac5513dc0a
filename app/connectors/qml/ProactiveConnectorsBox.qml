import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Connectors

// The box of proactive tiles: "ic_sparkle" (20 × s, "accent") with "Vorla keeps up with"
// (Figtree SemiBold 17 × s, a heading) over "New mail and calendar changes reach Vorla as they
// happen, and it suggests notes for you to okay." (Figtree Regular 15 × s, never cut), then the
// tiles in a ProactiveTileGrid 12 apart, in the order given, with the hidden measuring view of
// every word of the names and statuses; 14 of padding, the full width, on "accent" at 10 %
// inside an "accent" line at 30 %. A click on a tile calls `action` with that tile unchanged.
// Inputs in order: tiles ([{connector, status, isOn, isConnected, isSelected}]), action.
Item {
    id: root

    property var tiles: []
    property var action: null

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme

    objectName: "proactiveConnectorsBox"
    width: parent ? parent.width : implicitWidth
    implicitWidth: 28 + grid.implicitWidth
    implicitHeight: 28 + body.implicitHeight

    Rectangle {
        objectName: "proactiveBoxWash"
        anchors.fill: parent
        radius: 16
        color: DesignKit.withOpacity(DesignColors.asset("accent", root.scheme), 0.1)
        border.width: 1
        border.color: DesignKit.withOpacity(DesignColors.asset("accent", root.scheme), 0.3)
    }

    Column {
        id: body
        x: 14
        y: 14
        width: Math.max(0, root.width - 28)
        spacing: 12

        Column {
            width: body.width
            spacing: 4

            Row {
                spacing: 8

                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20 * root.s
                    height: 20 * root.s
                    fillMode: Image.PreserveAspectFit
                    sourceSize: Qt.size(40, 40) // qmllint disable type
                    source: Lumar.templateIcon(AppTheme.theme.iconSource("ic_sparkle"),
                                               DesignColors.asset("accent", root.scheme))
                    Accessible.ignored: true
                }

                Text {
                    textFormat: Text.PlainText
                    objectName: "proactiveBoxTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: DesignKit.localized("Vorla keeps up with")
                    font: DesignKit.font("Figtree-SemiBold", 17 * root.s)
                    color: DesignColors.asset("primaryTextColor", root.scheme)
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
            }

            Text {
                textFormat: Text.PlainText
                objectName: "proactiveBoxMessage"
                width: body.width
                text: DesignKit.localized("New mail and calendar changes reach Vorla as they happen, and it suggests notes for you to okay.")
                wrapMode: Text.Wrap
                font: DesignKit.font("Figtree-Regular", 15 * root.s)
                color: DesignColors.asset("secondaryTextColor", root.scheme)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        ProactiveTileGrid {
            id: grid
            objectName: "proactiveTileGrid"
            width: body.width
            height: grid.implicitHeight
            spacing: 12

            // The delegates read this box's ids (Qt 6.4's lint takes them for unqualified).
            // qmllint disable unqualified
            // One tile per place, kept while the number of tiles stays: a new state changes what
            // they show, and never tears down the tile the keyboard came from (the keyboard would
            // be given back to the tile made anew in its place).
            Repeater {
                model: root.tiles.length
                delegate: ProactiveTileButton {
                    id: tileButton
                    required property int index
                    tile: root.tiles[tileButton.index] ?? ({})
                    action: root.action
                }
            }

            // The measuring view: every word on its own line in the tiles' fonts, 12 in at the
            // sides; laid out, never drawn or spoken.
            Column {
                objectName: "proactiveTileMeasure"
                opacity: 0
                leftPadding: 12
                rightPadding: 12
                Accessible.ignored: true

                Repeater {
                    model: root.tiles
                    delegate: Column {
                        id: words
                        required property var modelData
                        Text {
                            textFormat: Text.PlainText
                            text: grid.measuringText(words.modelData.connector.name ?? "")
                            visible: text.length > 0
                            font: DesignKit.font("Figtree-SemiBold", 17 * root.s)
                            Accessible.ignored: true
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: grid.measuringText(words.modelData.status ?? "")
                            visible: text.length > 0
                            font: DesignKit.font("Figtree-Regular", 15 * root.s)
                            Accessible.ignored: true
                        }
                    }
                }
            }
        }
    }
}
