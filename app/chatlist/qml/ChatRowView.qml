import QtQuick
import QtQuick.Controls
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.ChatList

// One chat of the list: the title column (the name, "Untitled", or a pulsing dot while a title
// is on its way, with the note label below when there is one, even an empty one), the agent
// chip, the family chip and the activity badge in a 20 × s square, 12 apart; inset 4 at the
// sides and 8 above and below, on "primaryTextColor" at 0.12 when selected. Display only.
// While a rename is on its way the title reads the new name, "Saving…" below it, until the
// service answers (`ChatRenamesSaving`).
// A `lineLimit` above 0 limits the title to that many lines, ending in an ellipsis. The title is
// read out as text of its own unless the row that holds the view is named by it
// (`speaksTitle` false), so it is not announced twice.
// Inputs in order: chat, isSelected, isGeneratingTitle, noteLabel, agentName, agentIcon, lineLimit,
// speaksTitle.
// The row that holds the view is named by the title and described by `spokenDescription`, what
// the rest of the row shows, ", " between: "Saving…" while a rename is on its way, the note label
// ("About the note: …"), the agent chip ("From …"), "Family" and the badge ("New", "Replying",
// "Waiting on you").
Item {
    id: root

    property var chat: ({})
    property bool isSelected: false
    property bool isGeneratingTitle: false
    property var noteLabel: null
    property var agentName: null
    property string agentIcon: "ic_bot"
    property int lineLimit: 0
    property bool speaksTitle: true

    readonly property real s: MacTextSize.scale
    readonly property var content: ChatList.rowContent(root.chat, root.isGeneratingTitle, root.agentName)
    readonly property color primary: DesignColors.asset("primaryTextColor", Environment.colorScheme)
    readonly property color secondary: DesignColors.asset("secondaryTextColor", Environment.colorScheme)
    readonly property color accent: DesignColors.asset("accent", Environment.colorScheme)
    readonly property color chipGrey: "#71717A"
    readonly property bool hasNoteLabel: root.noteLabel !== null && root.noteLabel !== undefined
    // The name a rename on its way or just stored gives the chat, "" while none does.
    readonly property string savingName: ChatRenamesSaving.names[root.chat.id ?? ""] ?? ""
    readonly property bool isRenamed: root.savingName !== ""
    readonly property bool isSaving: ChatRenamesSaving.saving[root.chat.id ?? ""] === true
    readonly property string spokenDescription: [root.isSaving ? ChatRenamesSaving.savingText : "",
        root.hasNoteLabel && String(root.noteLabel) !== "" ? Components.noteLabelAccessibility(String(root.noteLabel)) : "",
        root.content.spokenMarks ?? ""]
        .filter(part => part !== "").join(", ")

    objectName: "chatRowView"
    implicitWidth: 320
    implicitHeight: line.implicitHeight + 16

    Rectangle {
        objectName: "chatRowSelection"
        anchors.fill: parent
        color: root.isSelected ? Qt.rgba(root.primary.r, root.primary.g, root.primary.b, 0.12) : "transparent"
    }

    Row {
        id: line
        x: 4
        y: 8
        width: root.width - 8
        spacing: 12

        Column {
            id: titleColumn
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, line.width - chips.width - badge.width - line.spacing * 2)
            spacing: 4

            PulsingDot {
                objectName: "chatRowPendingDot"
                visible: root.content.title === "pendingDot" && !root.isRenamed
                isAnimated: true
                size: 10
                color: root.secondary
            }
            // As wide as its text, up to the column: a title of either direction starts at the
            // column's leading edge, and one that wraps fills the column in its own direction.
            Text {
                objectName: "chatRowTitle"
                visible: root.content.title !== "pendingDot" || root.isRenamed
                width: Math.min(implicitWidth, titleColumn.width)
                text: root.isRenamed ? root.savingName
                    : root.content.title === "untitled" ? qsTr("Untitled") : (root.chat.name ?? "")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: root.lineLimit > 0 ? root.lineLimit : 2147483647
                elide: root.lineLimit > 0 ? Text.ElideRight : Text.ElideNone
                font: DesignKit.font("Figtree-SemiBold", 17 * root.s)
                color: root.content.title === "untitled" || root.isSaving ? root.secondary : root.primary
                Accessible.ignored: !root.speaksTitle
            }
            Text {
                objectName: "chatRowSaving"
                visible: root.isSaving
                width: titleColumn.width
                text: ChatRenamesSaving.savingText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: DesignKit.font("Figtree-Regular", 13 * root.s)
                color: root.secondary
                Accessible.ignored: !root.speaksTitle
            }
            ChatNoteLabel {
                objectName: "chatRowNoteLabel"
                visible: root.hasNoteLabel
                width: titleColumn.width
                text: root.hasNoteLabel ? root.noteLabel : ""
            }
        }

        Row {
            id: chips
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12

            SmallChip {
                objectName: "chatRowAgentChip"
                visible: root.content.showsAgentChip
                text: root.content.agentChipText
                foregroundColor: root.chipGrey
                backgroundColor: "transparent"
                icon: root.agentIcon
                iconTint: Components.agentBrandTint(root.agentIcon, root.chipGrey, Environment.colorScheme)
                Accessible.role: Accessible.StaticText
                Accessible.name: root.content.agentChipSpoken
            }
            SmallChip {
                objectName: "chatRowFamilyChip"
                visible: root.content.showsFamilyChip
                text: "Family"
                foregroundColor: root.chipGrey
                backgroundColor: "transparent"
                icon: "ic_quibs"
            }
        }

        Item {
            id: badge
            objectName: "chatRowBadge"
            anchors.verticalCenter: parent.verticalCenter
            width: 20 * root.s
            height: 20 * root.s
            Accessible.role: Accessible.StaticText
            Accessible.name: root.content.badgeLabel
            Accessible.ignored: root.content.badge === "none"

            BusyIndicator {
                objectName: "chatRowSpinner"
                anchors.centerIn: parent
                visible: root.content.badge === "spinner"
                running: visible
                width: 16 * root.s
                height: 16 * root.s
                palette.dark: root.accent
                // The badge says what it shows ("Replying"): a nameless busy object besides it
                // would be told as the spinner comes.
                Accessible.ignored: true
            }
            Image {
                objectName: "chatRowNeedsYou"
                anchors.fill: parent
                visible: root.content.badge === "needsYou"
                fillMode: Image.PreserveAspectFit
                cache: false
                sourceSize: Qt.size(width, height) // qmllint disable type
                source: visible ? Lumar.templateIcon(AppTheme.theme.iconSource("ic_alert_circle"), root.accent) : ""
            }
            Rectangle {
                objectName: "chatRowUnread"
                anchors.centerIn: parent
                visible: root.content.badge === "unread"
                width: 10
                height: 10
                radius: 5
                color: root.accent
            }
        }
    }
}
