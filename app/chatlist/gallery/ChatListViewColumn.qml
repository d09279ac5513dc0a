import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.ChatList
import Vorla.Fixtures

// One scheme's worth of drawer lists: the sample household's chats by section under the
// destinations with Settings needing attention and the pending held card; the empty history;
// search results; a search with none.
WithScreenBackground {
    id: column

    required property int scheme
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
            sections: ThreadFixtures.drawerSections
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
            searchText: "lake"
            searchResults: [{ conversationId: ThreadFixtures.drawer[3].id, title: ThreadFixtures.drawer[3].name,
                              snippet: "the lake weekend starts on Friday", formattedLastActivity: "Today", matchCount: 1 }]
        }
        ChatListView {
            objectName: "drawerSearchNone"
            width: 380; height: 780
            ownsViewModels: false
            searchText: "zebra"
        }
    }
}
