import QtQuick
import QtQuick.Controls
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Composer
import Vorla.Chat

// A message's text in a bubble: the text with its mentions (Figtree 18 × s, the primary label
// colour, selectable with the pointer) padded 12 at the sides and 8 above and below, at most
// `maximumWidth` wide, with the "Copy Message" menu (the text unchanged). The background is
// the owner's (the send transition's glass, or a glass of radius 16 for a member). Spoken as
// one static text, the message's text (or `spokenName`).
// Inputs in order: text, mentions, maximumWidth, spokenName.
Item {
    id: root

    property string text
    property var mentions: []
    property real maximumWidth: 600
    property string spokenName: root.text

    readonly property real s: MacTextSize.scale
    readonly property real textWidth: Math.min(mention.implicitWidth, Math.max(0, root.maximumWidth - 24))

    objectName: "messageBubble"
    implicitWidth: root.textWidth + 24
    implicitHeight: mention.implicitHeight + 16
    Accessible.role: Accessible.StaticText
    Accessible.name: root.spokenName

    MentionText {
        id: mention
        objectName: "bubbleText"
        x: 12
        y: 8
        width: root.textWidth
        text: root.text
        mentions: root.mentions || []
        font: DesignKit.font("Figtree-Regular", 18 * root.s)
        color: DesignColors.asset("primaryTextColor", Environment.colorScheme)
        selectByMouse: true
        Accessible.ignored: true
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: menu.popup()
    }

    Menu {
        id: menu
        objectName: "bubbleMenu"
        MenuItem {
            objectName: "bubbleCopyItem"
            text: ChatRowRules.text("Copy Message")
            icon.source: Lumar.templateIcon(AppTheme.theme.iconSource("ic_copy"), DesignColors.asset("primaryTextColor", Environment.colorScheme))
            onTriggered: ChatRowRules.copyMessageText(root.text)
        }
    }
}
