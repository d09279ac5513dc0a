import QtQuick
import Vorla.Reply

// The card of a tool's result (weather, places or sports), chosen by the presentation's type.
// While the interface draws no rich cards (QuibReplyRules.richToolCards) it draws nothing and
// takes no room.
// Inputs in order: presentation (the presentation's type as "presentationType" of a segment).
Item {
    id: root

    property var presentation: null

    readonly property bool drawsCards: QuibReplyRules.richToolCards

    objectName: "richToolPresentationView"
    visible: root.drawsCards
    implicitWidth: 0
    implicitHeight: 0
}
