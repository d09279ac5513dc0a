import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Reply

// A competitor's logo, 32 square on a "foregroundColor" disc: the image of its http or https
// `logoUrl` loaded at 26 × 26 and fitted, and its initials (ToolCardRules.teamInitials, Figtree
// SemiBold 12 × s) while it loads, when it fails and for any other address (a tool result never
// makes the app read a local file). The logo loads only once the first window has drawn, while
// every image format can be read.
// Inputs in order: competitor (a competitor map).
Item {
    id: root

    property var competitor: ({})

    readonly property var logoUrl: root.competitor.logoUrl ?? null
    readonly property bool loadsLogo: ToolCardRules.loadsTeamLogo(root.logoUrl) && ToolCardRules.teamLogosLoad
    readonly property bool showsLogo: root.loadsLogo && logo.status === Image.Ready
    readonly property int scheme: Environment.colorScheme

    objectName: "teamLogo"
    width: 32
    height: 32
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: DesignColors.asset("foregroundColor", root.scheme)
    }

    Image {
        id: logo
        objectName: "teamLogoImage"
        anchors.centerIn: parent
        width: 26
        height: 26
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        source: root.loadsLogo ? root.logoUrl : ""
        visible: root.showsLogo
    }

    Text {
        objectName: "teamInitials"
        anchors.centerIn: parent
        visible: !root.showsLogo
        text: ToolCardRules.teamInitials(root.competitor)
        textFormat: Text.PlainText
        font: DesignKit.font("Figtree-SemiBold", 12 * MacTextSize.scale)
        color: DesignColors.asset("primaryTextColor", root.scheme)
        Accessible.ignored: true
    }
}
