import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Connectors
import Vorla.Composer

// The capabilities the input bar offers while the user types a mention: one row per
// suggestion (its logo, else its "ic_" icon in "accent"; the name in Figtree Bold 15, the
// detail on one line in Figtree Regular 12), the highlighted row on "primaryTextColor" at 12 %.
// A click calls selectAction with the row's id; real pointer movement over a row calls
// hoverAction with its id (the first hover after the list appears only records the pointer, so
// rows sliding under a still pointer take nothing). Sizes follow the text size.
// Inputs in order: suggestions (ToolCapability maps), selectAction(id), highlightedID,
// hoverAction(id) (null: nothing).
Item {
    id: root

    property var suggestions: []
    property var selectAction: null
    property var highlightedID: null
    property var hoverAction: null

    readonly property int colorScheme: Environment.colorScheme
    readonly property real s: MacTextSize.scale

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    ToolMentionPointer {
        id: pointer
    }

    Column {
        id: column
        width: root.width
        spacing: 0

        // Qt 6.4's lint takes the delegate's reads of the list for unqualified ones.
        // qmllint disable unqualified
        Repeater {
            model: root.suggestions

            delegate: Item {
                id: row

                required property var modelData
                readonly property bool highlighted: root.highlightedID !== null && root.highlightedID !== undefined
                                                    && root.highlightedID === row.modelData.id
                readonly property bool hasLogo: row.modelData.logoUrl !== null && row.modelData.logoUrl !== undefined

                objectName: "toolMention_" + row.modelData.id
                width: column.width
                height: Math.max(44, label.implicitHeight)
                Accessible.role: Accessible.Button
                Accessible.name: ToolMentions.useLabel(row.modelData.name)
                // The detail line under the name, as the row draws it.
                Accessible.description: row.modelData.detail ?? ""
                Accessible.selectable: true
                Accessible.selected: row.highlighted

                Rectangle {
                    objectName: "toolMentionHighlight"
                    anchors.fill: parent
                    radius: 16
                    color: row.highlighted ? DesignKit.withOpacity(DesignColors.asset("primaryTextColor", root.colorScheme), 0.12)
                                           : "transparent"
                }

                Row {
                    id: label
                    x: 8
                    width: row.width - 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8

                    Item {
                        width: 20 * root.s
                        height: 20 * root.s
                        anchors.verticalCenter: parent.verticalCenter

                        ConnectorLogo {
                            objectName: "toolMentionLogo"
                            visible: row.hasLogo
                            url: row.hasLogo ? row.modelData.logoUrl : null
                            size: 20 * root.s
                            showsPlaceholder: true
                            placeholderTint: DesignColors.asset("secondaryTextColor", root.colorScheme)
                            onLightPlate: false
                        }

                        Image {
                            objectName: "toolMentionIcon"
                            anchors.fill: parent
                            visible: !row.hasLogo
                            fillMode: Image.PreserveAspectFit
                            cache: false
                            sourceSize: Qt.size(20 * root.s, 20 * root.s) // qmllint disable type
                            source: row.hasLogo ? "" : Lumar.templateIcon(AppTheme.theme.iconSource("ic_" + row.modelData.iconName),
                                                                          DesignColors.asset("accent", root.colorScheme))
                            Accessible.ignored: true
                        }
                    }

                    // The size line's own lint switch above ends the delegate's; set it again.
                    // qmllint disable unqualified
                    Column {
                        width: label.width - 20 * root.s - label.spacing
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 0

                        Text {
                            objectName: "toolMentionName"
                            width: parent.width
                            text: row.modelData.name
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: DesignKit.font("Figtree-Bold", 15 * root.s)
                            color: DesignColors.asset("primaryTextColor", root.colorScheme)
                            Accessible.ignored: true
                        }

                        Text {
                            objectName: "toolMentionDetail"
                            width: parent.width
                            text: row.modelData.detail
                            textFormat: Text.PlainText
                            maximumLineCount: 1
                            elide: Text.ElideRight
                            font: DesignKit.font("Figtree-Regular", 12 * root.s)
                            color: DesignColors.asset("secondaryTextColor", root.colorScheme)
                            Accessible.ignored: true
                        }
                    }
                }

                TapHandler {
                    onTapped: if (typeof root.selectAction === "function") root.selectAction(row.modelData.id)
                }

                HoverHandler {
                    id: hover
                    onPointChanged: if (hover.hovered && pointer.moved(hover.point.scenePosition)
                                        && typeof root.hoverAction === "function") root.hoverAction(row.modelData.id)
                }
            }
        }
    }
}
