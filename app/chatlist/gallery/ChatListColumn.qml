import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.DesignKit
import Vorla.ChatList

// One scheme's worth: every form of a chat row, the row menu, the empty history's forms, and
// the search results with their status and notice.
WithScreenBackground {
    id: column

    required property int scheme

    Environment.colorScheme: column.scheme
    width: 620
    // The controls' colours as the main window sets them, so the menu follows the scheme here too.
    ControlColors.scheme: column.scheme

    readonly property var results: [
        { conversationId: "r1", title: "Café crème recipes", snippet: "We talked about a crème brûlée with a café twist", formattedLastActivity: "9:41", matchCount: 2 },
        { conversationId: "r2", title: "   ", snippet: null, formattedLastActivity: "Yesterday", matchCount: 1 },
        { conversationId: "r3", title: "<img src=x.png> literally", snippet: "cafe notes", formattedLastActivity: "Mon", matchCount: 1 }
    ]

    Row {
        x: 16
        y: 16
        spacing: 20

        Column {
            width: 290
            spacing: 6

            SectionHeader { title: "Rows"; subtitle: column.scheme === Environment.Dark ? "Dark" : "Light"; topPadding: 0 }
            ChatRowView { width: parent.width; chat: ({ id: "a", name: "Trip to Lisbon", activity: "IDLE" }) }
            ChatRowView { width: parent.width; isSelected: true; chat: ({ id: "b", name: "Selected chat", activity: "IDLE" }) }
            ChatRowView { width: parent.width; chat: ({ id: "c", name: "", activity: "IDLE" }) }
            ChatRowView { objectName: "galleryPendingRow"; width: parent.width; chat: ({ id: "d", name: "", activity: "REPLYING" }) }
            ChatRowView { width: parent.width; isGeneratingTitle: true; chat: ({ id: "e", name: "A title on its way", activity: "IDLE" }) }
            ChatRowView { width: parent.width; chat: ({ id: "f", name: "Needs an answer", activity: "NEEDS_YOU" }) }
            ChatRowView { width: parent.width; chat: ({ id: "g", name: "Something new", activity: "UNREAD" }) }
            ChatRowView { width: parent.width; noteLabel: "Groceries"; chat: ({ id: "h", name: "About a note", activity: "IDLE" }) }
            ChatRowView {
                width: parent.width
                agentName: "Helper"
                agentIcon: "agent_logo_claude"
                chat: ({ id: "i", name: "From an agent", activity: "IDLE", agentLinkId: "L1", isShared: true })
            }
            ChatRowView {
                width: parent.width
                agentIcon: "ic_bot"
                chat: ({ id: "j", name: "Unnamed agent", activity: "IDLE", agentLinkId: "L2" })
            }

            SectionHeader { title: "Empty history" }
            ChatListEmptyHistory { width: parent.width }
            ChatListEmptyHistory { width: parent.width; isSyncing: true }
            ChatListEmptyHistory {
                width: parent.width
                cloudSync: ({ requiresAttention: true, issueTitle: "Sync paused", issueSummary: "Enter your PIN to read your chats here.", summary: "" })
            }
        }

        Column {
            width: 290
            spacing: 10

            SectionHeader { title: "Search"; topPadding: 0 }
            ChatSearchResultsView {
                objectName: "galleryResults"
                width: parent.width
                query: "cafe CREME"
                results: column.results
            }
            ChatSearchResultsView { width: parent.width; query: "tea"; isSearching: true; results: column.results.slice(0, 1) }
            ChatSearchResultsView { width: parent.width; query: "  tea "; results: [] }
            MacSearchStatusRow { width: parent.width; query: "tea"; isSearching: true }
            MacSearchResultRow { width: parent.width; query: "unt"; result: column.results[1] }

            SectionHeader { title: "Menu" }
            Item {
                width: parent.width
                height: 220
                ChatRowMenuItems {
                    objectName: "galleryMenu"
                    chat: ({ id: "a", name: "Trip", isPinned: true })
                    isGeneratingTitle: true
                    visible: true
                    closePolicy: Popup.NoAutoClose
                }
            }
        }
    }
}
