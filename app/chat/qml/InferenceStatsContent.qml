import QtQuick
import QtQuick.Layouts
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Chat

// A reply's debug metrics as a titled table: "Debug metrics" (Figtree Bold 17 × s) and, when
// there is a source, a chip with it upper-cased in #71717A; under it, 12 apart, one row per
// figure (name in "secondaryTextColor", value in the primary colour,
// 13 × s), divided by "borderColorSubtle" rules. At most 320 × s wide, padded 14.
// Inputs in order: summary ({source, rows [{name, value}]} of ChatRowRules.statsSummary).
Item {
    id: root

    property var summary: ({ source: null, rows: [] })

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property var rows: root.summary?.rows ?? []
    readonly property var source: root.summary?.source ?? null
    readonly property font cellFont: DesignKit.font("Figtree-Regular", 13 * root.s)

    objectName: "inferenceStatsContent"
    implicitWidth: 320 * root.s + 28
    implicitHeight: column.implicitHeight + 28

    Column {
        id: column
        x: 14
        y: 14
        width: 320 * root.s
        spacing: 12

        RowLayout {
            objectName: "statsHeader"
            width: parent.width
            spacing: 8
            Accessible.role: Accessible.StaticText
            Accessible.name: title.text + (root.source !== null ? ", " + root.source : "")

            Text {
                textFormat: Text.PlainText
                id: title
                objectName: "statsTitle"
                text: DesignKit.localized("Debug metrics")
                font: DesignKit.font("Figtree-Bold", 17 * root.s)
                color: DesignColors.asset("primaryTextColor", root.scheme)
                Accessible.ignored: true
            }

            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 8
            }

            SmallChip {
                objectName: "statsSourceChip"
                visible: root.source !== null
                text: root.source !== null ? ChatRowRules.upperCased(root.source) : ""
                foregroundColor: DesignColors.fromHex("#71717A") ?? "gray"
                backgroundColor: "transparent"
            }
        }

        GridLayout {
            objectName: "statsGrid"
            width: parent.width
            columns: 2
            columnSpacing: 12
            rowSpacing: 8

            Repeater {
                model: root.rows.length
                delegate: Column {
                    id: cell
                    required property int index
                    readonly property var row: root.rows[index] // qmllint disable unqualified
                    objectName: "statsRow"
                    Layout.columnSpan: 2
                    Layout.fillWidth: true
                    spacing: 8
                    Accessible.role: Accessible.StaticText
                    Accessible.name: (cell.row.name ?? "") + " " + cell.row.value

                    Rectangle {
                        objectName: "statsDivider"
                        visible: cell.index > 0
                        width: parent.width
                        height: 1
                        color: DesignColors.asset("borderColorSubtle", root.scheme) // qmllint disable unqualified
                    }

                    RowLayout {
                        width: parent.width
                        spacing: 12

                        Text {
                            objectName: "statsName"
                            Layout.fillWidth: true
                            text: cell.row.name ?? ""
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: root.cellFont // qmllint disable unqualified
                            color: DesignColors.asset("secondaryTextColor", root.scheme) // qmllint disable unqualified
                            Accessible.ignored: true
                        }

                        Text {
                            objectName: "statsValue"
                            text: cell.row.value
                            textFormat: Text.PlainText
                            wrapMode: Text.NoWrap
                            font: root.cellFont // qmllint disable unqualified
                            color: DesignColors.asset("primaryTextColor", root.scheme) // qmllint disable unqualified
                            Accessible.ignored: true
                        }
                    }
                }
            }
        }
    }
}
