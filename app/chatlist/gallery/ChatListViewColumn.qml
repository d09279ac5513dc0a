import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.ChatList

// One scheme's worth of drawer lists: sections under the destinations with Settings needing
// attention and the pending held card; the empty history; search results; a search with none.
WithScreenBackground {
    id: column

    required property int scheme
    readonly property var today: [
        { id: "c1", name: "Weekend trip to the coast", isPinned: true, isShared: true, titleText: "Weekend trip to the coast",
          activity: "IDLE", noteLabel: null, agentName: null, agentIcon: "ic_bot", isGeneratingTitle: false },
        { id: "c2", name: "Budget for March", titleText: "Budget for March", activity: "UNREAD", noteLabel: "Groceries",
          agentName: null, agentIcon: "ic_bot", isGeneratingTitle: false }
    ]
    readonly property var attention: ({ requiresAttention: true, issueTitle: "Sync needs attention",
                                        issueSummary: "Sign in again to keep your chats in sync.", summary: "" })

    Environment.colorScheme: column.scheme
    width: 2 * 380

    Grid {
        columns: 2
        ChatListView {
            objectName: "drawerWithSections"
            width: 380; height: 780
            ownsViewModels: false
            sections: [{ title: "Pinned", chats: [column.today[0]] }, { title: "Today", chats: [column.today[1]] }]
            showsEmptyHistory: false
            cloudSyncState: column.attention
            heldFamilyState: ({ card: "pending", isWorking: false, errorMessage: null })
        }
        ChatListView {
            objectName: "drawerEmptyHistory"
            width: 380; height: 780
            ownsViewModels: false
            showsEmptyHistory: true
            cloudSyncState: ({ requiresAttention: false, summary: "" })
        }
        ChatListView {
            objectName: "drawerSearchResults"
            width: 380; height: 780
            ownsViewModels: false
            searchText: "trip"
            searchResults: [{ conversationId: "c1", title: "Weekend trip to the coast", snippet: "the trip starts on Friday",
                              formattedLastActivity: "Today", matchCount: 1 }]
        }
        ChatListView {
            objectName: "drawerSearchNone"
            width: 380; height: 780
            ownsViewModels: false
            searchText: "zebra"
        }
    }
}
