import QtQuick
import Vorla.Chat.Frames
import Vorla.Reply

// The card of a tool's result, chosen by the presentation's type: "weather" with its weather
// object a WeatherResultCard, "sports" with its sports object a SportsResultCard; nothing for
// any other type or a missing object. While the interface draws no rich cards
// (QuibReplyRules.richToolCards) it draws nothing and takes no room. While it shows a card it
// reports its frame to the chat's frame space as a tool-result frame.
// Inputs in order: presentation (a presentation map: "type", "weather", "sports").
Item {
    id: root

    property var presentation: null

    readonly property bool drawsCards: QuibReplyRules.richToolCards
    readonly property string type: root.presentation ? (root.presentation.type ?? "") : ""
    readonly property var weather: root.presentation ? (root.presentation.weather ?? null) : null
    readonly property var sports: root.presentation ? (root.presentation.sports ?? null) : null
    // "weather", "sports" or "".
    readonly property string shownCard: root.type === "weather" && root.weather !== null ? "weather"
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
        sourceComponent: root.shownCard === "weather" ? weatherCard : sportsCard
    }

    Component {
        id: weatherCard
        WeatherResultCard { weather: root.weather } // qmllint disable unqualified
    }
    Component {
        id: sportsCard
        SportsResultCard { sports: root.sports } // qmllint disable unqualified
    }
}
