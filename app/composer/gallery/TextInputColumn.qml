import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Composer

// One scheme's worth of the composer's text input, for the gallery.
WithScreenBackground {
    id: column

    required property int scheme

    readonly property var mail: ({ id: "connector:mail", name: "Mail", detail: "Search and draft in your inbox",
                                   iconName: "mail", logoUrl: "https://logos.vorla.app/mail.png" })
    readonly property var weather: ({ id: "weather", name: "Weather", detail: "Forecasts for any place",
                                      iconName: "cloud_sun", logoUrl: null })
    readonly property var search: ({ id: "search", name: "Web search", detail: "Look things up on the web",
                                     iconName: "globe", logoUrl: null })
    readonly property var places: ({ id: "places", name: "Places", detail: "Addresses, opening hours and routes nearby, and a detail too long for one line",
                                     iconName: "map_pin", logoUrl: null })
    readonly property var sports: ({ id: "sports", name: "Sports", detail: "Scores and fixtures",
                                     iconName: "trophy", logoUrl: null })

    Environment.colorScheme: column.scheme
    width: 400

    Column {
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 14

        SectionHeader { title: "Composer"; subtitle: column.scheme === Environment.Dark ? "Dark" : "Light"; topPadding: 0 }

        Rectangle {
            width: parent.width
            height: mentioned.height + 24
            radius: 20
            color: DesignColors.asset("foregroundColor", column.scheme)
            ExpandingTextInput {
                id: mentioned
                x: 14
                y: 12
                width: parent.width - 28
                placeholder: "Ask anything"
                text: "Ask @Mail what @Weather says about tomorrow's trip"
                mentions: [{ capability: column.mail, start: 4, end: 9 }, { capability: column.weather, start: 15, end: 23 }]
            }
        }

        Rectangle {
            width: parent.width
            height: empty.height + 24
            radius: 20
            color: DesignColors.asset("foregroundColor", column.scheme)
            ExpandingTextInput {
                id: empty
                x: 14
                y: 12
                width: parent.width - 28
                placeholder: "Ask anything"
            }
        }

        Rectangle {
            width: parent.width
            height: list.height + 16
            radius: 20
            color: DesignColors.asset("foregroundColor", column.scheme)
            ChatToolMentions {
                id: list
                x: 8
                y: 8
                width: parent.width - 16
                suggestions: [column.mail, column.weather, column.search, column.places, column.sports]
                highlightedID: "weather"
            }
        }

        MentionText {
            width: parent.width
            text: "Sent: ask @Mail for the receipts"
            mentions: [{ capability: column.mail, start: 10, end: 15 }]
            font: DesignKit.font("Figtree-Regular", 15)
            color: DesignColors.asset("primaryTextColor", column.scheme)
        }
    }
}
