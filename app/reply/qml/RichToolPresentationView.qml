import QtQuick
import Vorla.Chat.Frames
import Vorla.Reply

// The card of a tool's result, chosen by the presentation's exact type: "weather" with its
// weather object a WeatherResultCard, "places" with its places object a PlacesResultCard (made
// with the places alone), "sports" with its sports object a SportsResultCard; nothing and no
// room for any other type or a missing object. While rich cards are off (`drawsCards`, by
// default QuibReplyRules.richToolCards; galleries and tests set it) it draws nothing either.
// While it shows a card it reports its frame to the chat's frame space as a tool-result frame.
// Inputs in order: presentation (a presentation map: "type", "weather", "places", "sports").
Item {
    id: root

    property var presentation: null

    property bool drawsCards: QuibReplyRules.richToolCards
    readonly property string type: root.presentation ? (root.presentation.type ?? "") : ""
    readonly property var weather: root.presentation ? (root.presentation.weather ?? null) : null
    readonly property var places: root.presentation ? (root.presentation.places ?? null) : null
    readonly property var sports: root.presentation ? (root.presentation.sports ?? null) : null
    // "weather", "places", "sports" or "".
    readonly property string shownCard: root.type === "weather" && root.weather !== null ? "weather"
                                       : root.type === "places" && root.places !== null ? "places"
                                       : root.type === "sports" && root.sports !== null ? "sports" : ""

    objectName: "richToolPresentationView"
    ChatFrameReport.key: ChatFrameReport.ToolResult
    visible: root.drawsCards && root.shownCard !== ""
    width: parent ? parent.width : implicitWidth
    implicitWidth: card.item ? card.item.implicitWidth : 0 // qmllint disable type
    implicitHeight: root.visible && card.item ? card.item.implicitHeight : 0 // qmllint disable type

    Loader {
        id: card
        width: root.width
        active: root.drawsCards && root.shownCard !== ""
        sourceComponent: root.shownCard === "weather" ? weatherCard
                         : root.shownCard === "places" ? placesCard
                         : root.shownCard === "sports" ? sportsCard : null
    }

    Component {
        id: weatherCard
        WeatherResultCard { weather: root.weather } // qmllint disable unqualified
    }
    Component {
        id: placesCard
        PlacesResultCard { places: root.places } // qmllint disable unqualified
    }
    Component {
        id: sportsCard
        SportsResultCard { sports: root.sports } // qmllint disable unqualified
    }
}
