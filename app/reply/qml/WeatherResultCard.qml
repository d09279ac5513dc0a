import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Reply

// The card of a weather result on glass (corners of 16, padded 12, rows 12 apart): the current
// condition's glyph (a badge of 44, the glyph 24), the place over the condition ("Forecast"
// without one) and the temperature (Figtree SemiBold 28 × s); the pills of wind, humidity and
// precipitation; and a strip, scrolled sideways, of the first seven forecast days (there, empty,
// when there are none). Data texts are plain text, one line each.
// Inputs in order: weather (a weather presentation map).
Item {
    id: root

    property var weather: ({})

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property var current: root.weather.current ?? ({})
    readonly property var days: ToolCardRules.shownForecast(root.weather.forecast ?? [])
    readonly property color primary: DesignColors.asset("primaryTextColor", root.scheme)
    readonly property color secondary: DesignColors.asset("secondaryTextColor", root.scheme)

    objectName: "weatherResultCard"
    width: parent ? parent.width : implicitWidth
    implicitWidth: 360
    implicitHeight: column.implicitHeight + 24

    ControlGlassSurface {
        objectName: "weatherCardGlass"
        anchors.fill: parent
        radius: 16
    }

    Column {
        id: column
        x: 12
        y: 12
        width: root.width - 24
        spacing: 12

        Item {
            objectName: "weatherHeader"
            width: parent.width
            height: Math.max(headerIcon.height, place.implicitHeight, temperature.implicitHeight)

            WeatherConditionIcon {
                id: headerIcon
                objectName: "weatherHeaderIcon"
                style: ToolCardRules.weatherIconStyle(root.current.weatherCode ?? null, root.current.condition ?? null, root.scheme)
                badgeSize: 44
                iconSize: 24
            }

            Column {
                id: place
                x: headerIcon.width + 8
                width: parent.width - headerIcon.width - 8 - temperature.implicitWidth - 12
                spacing: 4

                Text {
                    objectName: "weatherLocation"
                    width: parent.width
                    text: root.weather.locationName ?? ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: DesignKit.font("Figtree-SemiBold", 12 * root.s)
                    color: root.secondary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    objectName: "weatherCondition"
                    width: parent.width
                    text: root.current.condition ?? DesignKit.localized("Forecast")
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: DesignKit.font("Figtree-Bold", 17 * root.s)
                    color: root.primary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            Text {
                id: temperature
                objectName: "weatherTemperature"
                anchors.right: parent.right
                text: ToolCardRules.temperatureText(root.current.temperatureF ?? null)
                textFormat: Text.PlainText
                font: DesignKit.font("Figtree-SemiBold", 28 * root.s)
                color: root.primary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Row {
            objectName: "weatherPills"
            spacing: 12

            Repeater {
                model: ToolCardRules.weatherMetricPills(root.current, root.scheme)
                delegate: MetricPill {
                    required property var modelData
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    label: modelData.label
                    value: modelData.value
                    iconAssetName: modelData.iconAssetName
                    iconTint: modelData.iconTint
                }
            }
        }

        Flickable {
            objectName: "weatherForecastStrip"
            width: parent.width
            height: strip.implicitHeight
            contentWidth: strip.implicitWidth
            contentHeight: strip.implicitHeight
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Row {
                id: strip
                spacing: 8

                Repeater {
                    model: root.days
                    delegate: ForecastDayCard {
                        required property var modelData
                        day: modelData
                    }
                }
            }
        }
    }
}
