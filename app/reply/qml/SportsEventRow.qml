import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Reply

// One event of the sports card on a tile of "primaryTextColor" at 3.5 % (corners of 8, padded
// 12, 8 apart): its league beside its status or start (ToolCardRules.sportsEventStatusText),
// every competitor, and its venue when it has one; texts one line.
// Inputs in order: event (an event map).
Rectangle {
    id: root

    property var event: ({})

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property color secondary: DesignColors.asset("secondaryTextColor", root.scheme)

    objectName: "sportsEventRow"
    width: parent ? parent.width : implicitWidth
    implicitWidth: 320
    implicitHeight: column.implicitHeight + 24
    radius: 8
    color: DesignKit.withOpacity(DesignColors.asset("primaryTextColor", root.scheme), 0.035)

    Column {
        id: column
        x: 12
        y: 12
        width: root.width - 24
        spacing: 8

        Item {
            width: parent.width
            height: Math.max(league.implicitHeight, status.implicitHeight)

            Text {
                id: league
                objectName: "sportsLeague"
                width: Math.min(implicitWidth, parent.width - status.implicitWidth - 12)
                text: root.event.league ?? ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: DesignKit.font("Figtree-SemiBold", 12 * root.s)
                color: root.secondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                id: status
                objectName: "sportsStatus"
                anchors.right: parent.right
                text: ToolCardRules.sportsEventStatusText(root.event)
                textFormat: Text.PlainText
                font: DesignKit.font("Figtree-Regular", 12 * root.s)
                color: root.secondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Repeater {
            model: root.event.competitors ?? []
            delegate: SportsCompetitorRow {
                required property var modelData
                width: column.width // qmllint disable unqualified
                competitor: modelData
            }
        }

        Text {
            objectName: "sportsVenue"
            visible: root.event.venue !== null && root.event.venue !== undefined
            width: parent.width
            text: root.event.venue ?? ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: DesignKit.font("Figtree-Regular", 12 * root.s)
            color: root.secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
