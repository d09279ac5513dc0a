import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Reply

// One scheme's worth of the tool cards: the weather card with its forecast and without one, and
// the sports card.
WithScreenBackground {
    id: column

    required property int scheme

    readonly property var forecast: [
        { date: "2025-03-14", weatherCode: 61, condition: "Light rain", highF: 58, lowF: 46 },
        { date: "2025-03-15", weatherCode: 2, condition: "Partly cloudy", highF: 61.6, lowF: 47 },
        { date: "2025-03-16", weatherCode: 0, condition: "Sunny", highF: 66, lowF: 49 },
        { date: "2025-03-17", weatherCode: 95, condition: "Thunderstorms", highF: 59, lowF: 50 },
        { date: "2025-03-18", weatherCode: 45, condition: null, highF: null, lowF: 44 },
        { date: "2025-03-19", weatherCode: 71, condition: "Snow showers", highF: 35, lowF: 28 },
        { date: "next week", weatherCode: null, condition: "Cloudy", highF: 52, lowF: 40 },
        { date: "2025-03-21", weatherCode: 0, condition: "Sunny", highF: 70, lowF: 52 }
    ]
    readonly property var current: ({ temperatureF: 54.5, weatherCode: 61, condition: "Light rain",
                                      humidityPercent: 82, precipitationInches: 0.12, windMph: 12.96 })
    readonly property var sports: ({
        title: "NBA scores", query: "lakers",
        events: [
            { league: "NBA", name: "Lakers at Celtics", status: "Final", state: "post", date: "2025-03-14T00:30Z",
              venue: "TD Garden", url: null,
              competitors: [{ name: "Los Angeles Lakers", abbreviation: "lal", score: "112", homeAway: "away", logoUrl: "file:///etc/hosts", winner: true },
                            { name: "Boston Celtics", abbreviation: "bos", score: "104", homeAway: "home", logoUrl: null, winner: false }] },
            { league: "NBA", name: "Warriors at Lakers", status: "Scheduled", state: "pre", date: "2025-03-15T19:30Z",
              venue: null, url: null,
              competitors: [{ name: "Golden State Warriors", abbreviation: null, score: null, homeAway: "away", logoUrl: null, winner: null },
                            { name: "Los Angeles Lakers", abbreviation: "lal", score: null, homeAway: "home", logoUrl: null, winner: null }] }
        ]
    })

    Environment.colorScheme: column.scheme
    width: 440

    Column {
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 12

        SectionHeader { title: "Tool cards"; subtitle: column.scheme === Environment.Dark ? "Dark" : "Light"; topPadding: 0 }
        WeatherResultCard {
            objectName: column.scheme === Environment.Dark ? "weatherCardDark" : "weatherCardLight"
            width: parent.width
            weather: ({ title: "Weather", locationName: "Portland, OR", current: column.current, forecast: column.forecast, sourceName: null })
        }
        WeatherResultCard {
            width: parent.width
            weather: ({ title: "Weather", locationName: "Reykjavík", forecast: [], sourceName: null,
                        current: { temperatureF: -0.5, weatherCode: null, condition: null, humidityPercent: null, precipitationInches: null, windMph: 3 } })
        }
        SportsResultCard {
            objectName: column.scheme === Environment.Dark ? "sportsCardDark" : "sportsCardLight"
            width: parent.width
            sports: column.sports
        }
    }
}
