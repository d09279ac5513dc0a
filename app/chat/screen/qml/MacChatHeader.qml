import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Chat.Screen
import Vorla.ChatList

// The title block at the leading end of the chat's header bar: the title in "Figtree-Bold" at
// 17 × the text scale ("secondaryTextColor" for a placeholder, else "primaryTextColor"), on one
// line cut at the end, and 8 points after it on the same baseline the audience badge ("ic_quibs"
// and "Family", or "ic_quib" and "Private", the icon 12 × 12, the word in "Figtree-Regular" at
// 11 × the scale, both "secondaryTextColor"), which keeps its size: only the title gives way.
// While a title is generated the title line holds only the 10-point pulsing dot at its leading
// edge, the two cross-fading. The block is at most min(chatWidth − 172, 800) wide, never
// negative. While a rename is on its way (`isSaving`) the title is in "secondaryTextColor" and
// "Saving…" follows the badge in the badge's style. Spoken as one heading: the title (also while
// pending), its value the audience word, or "Saving…" while saving.
// Inputs in order: title, isFamily, isTitlePending, isTitlePlaceholder, isSaving.
Item {
    id: root

    property string title
    property bool isFamily: false
    property bool isTitlePending: false
    property bool isTitlePlaceholder: false
    property bool isSaving: false

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property real maxWidth: ChatScreen.headerMaxWidth(MacDetailColumn.chatWidth)
    readonly property string audienceText: ChatScreen.audienceText(root.isFamily)
    readonly property color secondary: DesignColors.asset("secondaryTextColor", root.scheme)
    readonly property real titlePoints: ChatScreen.headerTitlePoints(root.s)
    readonly property real badgePoints: ChatScreen.headerBadgePoints(root.s)

    objectName: "macChatHeader"
    implicitWidth: Math.min(titleText.implicitWidth + 8 + badge.width, root.maxWidth)
    implicitHeight: Math.max(titleText.implicitHeight, badge.y + badge.height)
    width: implicitWidth
    height: implicitHeight
    clip: true

    Accessible.role: Accessible.Heading
    Accessible.name: root.title
    Accessible.description: root.isSaving ? ChatRenamesSaving.savingText : root.audienceText

    Text {
        id: titleText
        objectName: "macChatHeaderTitle"
        // The title's room: what the badge leaves of the widest width.
        width: Math.max(0, Math.min(implicitWidth, root.maxWidth - 8 - badge.width))
        text: root.isTitlePending ? " " : root.title
        textFormat: Text.PlainText
        maximumLineCount: 1
        elide: Text.ElideRight
        font: DesignKit.font("Figtree-Bold", root.titlePoints)
        color: root.isTitlePlaceholder || root.isSaving ? root.secondary : DesignColors.asset("primaryTextColor", root.scheme)
        opacity: root.isTitlePending ? 0 : 1
        Accessible.ignored: true
        Behavior on opacity { NumberAnimation { duration: 500; easing.type: Easing.OutCubic } }
    }

    PulsingDot {
        objectName: "macChatHeaderDot"
        anchors.left: titleText.left
        anchors.verticalCenter: titleText.verticalCenter
        size: 10
        isAnimated: true
        color: root.secondary
        visible: opacity > 0
        opacity: root.isTitlePending ? 1 : 0
        Accessible.ignored: true
        Behavior on opacity { NumberAnimation { duration: 500; easing.type: Easing.OutCubic } }
    }

    // The badge on the title's first baseline.
    Row {
        id: badge
        objectName: "macChatHeaderBadge"
        x: titleText.width + 8
        y: titleText.baselineOffset - badgeText.y - badgeText.baselineOffset
        spacing: 4
        Accessible.ignored: true

        Image {
            objectName: "macChatHeaderBadgeIcon"
            anchors.verticalCenter: parent.verticalCenter
            width: 12
            height: 12
            fillMode: Image.PreserveAspectFit
            sourceSize: Qt.size(24, 24) // qmllint disable type
            cache: false
            source: Lumar.templateIcon(AppTheme.theme.iconSource(root.isFamily ? "ic_quibs" : "ic_quib"), root.secondary)
        }
        Text {
            id: badgeText
            objectName: "macChatHeaderBadgeText"
            text: root.audienceText
            textFormat: Text.PlainText
            maximumLineCount: 1
            font: DesignKit.font("Figtree-Regular", root.badgePoints)
            color: root.secondary
            Accessible.ignored: true
        }
        Text {
            objectName: "macChatHeaderSaving"
            visible: root.isSaving
            text: "\u00b7 " + ChatRenamesSaving.savingText
            textFormat: Text.PlainText
            maximumLineCount: 1
            font: DesignKit.font("Figtree-Regular", root.badgePoints)
            color: root.secondary
            Accessible.ignored: true
        }
    }
}
