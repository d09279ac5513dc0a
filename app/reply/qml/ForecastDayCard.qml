import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Reply

// One forecast day, 86 wide: its weekday over its date (ToolCardRules.forecastDayLabels) beside
// its glyph (a badge of 24 × s, the glyph a fixed 20), its condition ("Conditions" without one)
// and its high over its low ("%@ / %@"), each one line, on a tile of "primaryTextColor" at
// 3.5 % with corners of 8, padded 8.
// Inputs in order: day (a forecast day map).
Rectangle {
    id: root

    property var day: ({})

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property var labels: ToolCardRules.forecastDayLabels(root.day.date ?? "")
    readonly property color primary: DesignColors.asset("primaryTextColor", root.scheme)
    readonly property color secondary: DesignColors.asset("secondaryTextColor", root.scheme)

    objectName: "forecastDayCard"
    width: 86
    implicitHeight: column.implicitHeight + 16
    radius: 8
    color: DesignKit.withOpacity(root.primary, 0.035)

    Column {
        id: column
        x: 8
        y: 8
        width: parent.width - 16
        spacing: 4

        Item {
            width: parent.width
            height: Math.max(dayLabels.implicitHeight, glyph.height)

            Column {
                id: dayLabels
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - glyph.width - 4

                Text {
                    objectName: "forecastWeekday"
                    width: parent.width
                    text: root.labels.weekday
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: DesignKit.font("Figtree-SemiBold", 12 * root.s)
                    color: root.primary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    objectName: "forecastDate"
                    width: parent.width
                    text: root.labels.date
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: DesignKit.font("Figtree-SemiBold", 12 * root.s)
                    color: root.primary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            WeatherConditionIcon {
                id: glyph
                objectName: "forecastGlyph"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                style: ToolCardRules.weatherIconStyle(root.day.weatherCode ?? null, root.day.condition ?? null, root.scheme)
                badgeSize: 24 * root.s
                iconSize: 20
            }
        }

        Text {
            objectName: "forecastCondition"
            width: parent.width
            text: root.day.condition ?? DesignKit.localized("Conditions")
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: DesignKit.font("Figtree-Regular", 12 * root.s)
            color: root.secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "forecastHighLow"
            width: parent.width
            text: ToolCardRules.highLowText(root.day.highF ?? null, root.day.lowF ?? null)
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: DesignKit.font("Figtree-SemiBold", 12 * root.s)
            color: root.primary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
