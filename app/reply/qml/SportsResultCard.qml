import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Reply

// The card of a sports result on glass (corners of 16, padded 12, 8 apart): its title (Figtree
// SemiBold 12 × s, "secondaryTextColor") over the first six events.
// Inputs in order: sports (a sports presentation map).
Item {
    id: root

    property var sports: ({})

    readonly property real s: MacTextSize.scale

    objectName: "sportsResultCard"
    width: parent ? parent.width : implicitWidth
    implicitWidth: 360
    implicitHeight: column.implicitHeight + 24

    ControlGlassSurface {
        objectName: "sportsCardGlass"
        anchors.fill: parent
        radius: 16
    }

    Column {
        id: column
        x: 12
        y: 12
        width: root.width - 24
        spacing: 8

        Text {
            objectName: "sportsTitle"
            width: parent.width
            text: root.sports.title ?? ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: DesignKit.font("Figtree-SemiBold", 12 * root.s)
            color: DesignColors.asset("secondaryTextColor", Environment.colorScheme)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Repeater {
            model: ToolCardRules.shownEvents(root.sports.events ?? [])
            delegate: SportsEventRow {
                required property var modelData
                width: column.width // qmllint disable unqualified
                event: modelData
            }
        }
    }
}
