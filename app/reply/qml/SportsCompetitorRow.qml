import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Reply

// One competitor of an event: its logo, its name and, at the trailing edge, its score (nothing
// without one), both in Figtree 17 × s, Bold for the winner and Regular otherwise, one line.
// Inputs in order: competitor (a competitor map).
Item {
    id: root

    property var competitor: ({})

    readonly property real s: MacTextSize.scale
    readonly property bool isWinner: root.competitor.winner === true
    readonly property font textFont: DesignKit.font(root.isWinner ? "Figtree-Bold" : "Figtree-Regular", 17 * root.s)
    readonly property color primary: DesignColors.asset("primaryTextColor", Environment.colorScheme)

    objectName: "sportsCompetitorRow"
    width: parent ? parent.width : implicitWidth
    implicitWidth: 240
    implicitHeight: Math.max(logo.height, name.implicitHeight)

    TeamLogo {
        id: logo
        anchors.verticalCenter: parent.verticalCenter
        competitor: root.competitor
    }

    Text {
        id: name
        objectName: "sportsCompetitorName"
        anchors.verticalCenter: parent.verticalCenter
        x: logo.width + 8
        width: root.width - x - score.implicitWidth - 8
        text: root.competitor.name ?? ""
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: root.textFont
        color: root.primary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Text {
        id: score
        objectName: "sportsCompetitorScore"
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: parent.right
        text: root.competitor.score ?? ""
        textFormat: Text.PlainText
        font: root.textFont
        color: root.primary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
