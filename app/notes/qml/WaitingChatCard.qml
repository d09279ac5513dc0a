import QtQuick
import QtQuick.Templates as T
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Notes

// A chat whose reply is ready, as a plain button filling the width on the waiting look's card
// (inset 14): its title (the chat's name, or "A family chat"; Figtree Bold 17 × s,
// "primaryTextColor") over "A reply is ready for you" (Figtree Regular 15 × s,
// "secondaryTextColor"), 4 apart, then room and "ic_chevron_right" (16 × s,
// "secondaryTextColor"). The whole card is the hit area; a click emits `action`.
// Inputs in order: chat (a chat list item map), action (the signal).
Item {
    id: root

    property var chat: ({})
    signal action()

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property string title: NoteStickies.chatTitle(root.chat)

    objectName: "waitingChatCard"
    implicitWidth: 420
    implicitHeight: Math.max(texts.implicitHeight, 16 * root.s) + 28

    T.AbstractButton {
    id: button
    objectName: "waitingChatButton"
    anchors.fill: parent
    Accessible.role: Accessible.Button
    Accessible.name: root.title + ", " + DesignKit.localized("A reply is ready for you")
    // Qt's press action of a button calls it, the one "Press" a reader is offered (a press
    // handler beside it listed a second).
    function accessiblePressAction() {
        root.action()
    }
    onClicked: root.action()

    background: WaitingCardBackground {}

    contentItem: Item { // qmllint disable deferred-property-id
        Column {
            id: texts
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, root.width - 28 - 8 - 16 * root.s - 12)
            spacing: 4

            Text {
                objectName: "waitingChatTitle"
                width: parent.width
                text: root.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: DesignKit.font("Figtree-Bold", 17 * root.s)
                color: DesignColors.asset("primaryTextColor", root.scheme)
                Accessible.ignored: true
            }

            Text {
                objectName: "waitingChatReady"
                width: parent.width
                text: DesignKit.localized("A reply is ready for you")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: DesignKit.font("Figtree-Regular", 15 * root.s)
                color: DesignColors.asset("secondaryTextColor", root.scheme)
                Accessible.ignored: true
            }
        }

        StickyIcon {
            objectName: "waitingChatChevron"
            x: root.width - 14 - width
            anchors.verticalCenter: parent.verticalCenter
            iconName: "ic_chevron_right"
            side: 16 * root.s
            color: DesignColors.asset("secondaryTextColor", root.scheme)
        }
    }
}
}
