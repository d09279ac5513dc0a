import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Sidebar

// One scheme's worth of sidebars: chats in sections with one selected and the pending held card;
// the empty history with the declined card; the expired request with its error; a search with
// results (one selected) and one with none; and the collapsed toolbar with each dot.
WithScreenBackground {
    id: column

    required property int scheme
    readonly property var today: [
        { id: "c1", name: "Weekend trip to the coast", isPinned: false, isShared: true, titleText: "Weekend trip to the coast",
          activity: "IDLE", item: { kind: "chat", id: "c1" }, isFirst: true, isLast: false, noteLabel: null,
          agentName: null, agentIcon: "ic_bot", isGeneratingTitle: false },
        { id: "c2", name: "Budget for March", isPinned: false, titleText: "Budget for March", activity: "UNREAD",
          item: { kind: "chat", id: "c2" }, isFirst: false, isLast: true, noteLabel: "Groceries", agentName: null,
          agentIcon: "ic_bot", isGeneratingTitle: false }
    ]
    readonly property var earlier: [
        { id: "c3", name: "", isUntitled: true, titleText: "Untitled", activity: "IDLE", item: { kind: "chat", id: "c3" },
          isFirst: true, isLast: true, noteLabel: null, agentName: null, agentIcon: "ic_bot", isGeneratingTitle: false }
    ]
    readonly property var results: [
        { conversationId: "c1", title: "Weekend trip to the coast", snippet: "the trip starts on Friday",
          formattedLastActivity: "Today", item: { kind: "searchResult", id: "c1" }, isFirst: true, isLast: false },
        { conversationId: "c4", title: "Train tickets", snippet: null, formattedLastActivity: "Mon",
          item: { kind: "searchResult", id: "c4" }, isFirst: false, isLast: true }
    ]
    readonly property var attention: ({ requiresAttention: true, issueTitle: "Sync needs attention",
                                        issueSummary: "Sign in again to keep your chats in sync.", summary: "" })

    Environment.colorScheme: column.scheme
    width: 960

    Grid {
        x: 10
        y: 10
        columns: 3
        spacing: 10

        MacChatSidebarContent {
            objectName: "sidebarWithSections"
            width: 300; height: 660
            sections: [{ title: "Today", chats: column.today }, { title: "Earlier", chats: column.earlier }]
            selection: ({ kind: "chat", id: "c2" })
            hoveredItem: ({ kind: "agents" })
            heldFamilyState: ({ card: "pending", isWorking: false, errorMessage: null })
        }
        MacChatSidebarContent {
            objectName: "sidebarEmptyHistory"
            width: 300; height: 660
            showsEmptyHistory: true
            cloudSync: column.attention
            requiresAttention: true
            selection: ({ kind: "home" })
            heldFamilyState: ({ card: "declined", isWorking: false, errorMessage: null })
        }
        MacChatSidebarContent {
            objectName: "sidebarHeldExpired"
            width: 300; height: 660
            sections: [{ title: "Earlier", chats: column.earlier }]
            heldFamilyState: ({ card: "askAgain", isWorking: false, errorMessage: "Can’t reach Vorla right now" })
        }
        MacChatSidebarContent {
            objectName: "sidebarSearchResults"
            width: 300; height: 660
            searchText: "trip"
            searchResults: column.results
            selection: ({ kind: "searchResult", id: "c4" })
        }
        MacChatSidebarContent {
            objectName: "sidebarSearchNone"
            width: 300; height: 660
            searchText: "zebra"
            showsSearchStatus: true
        }
        Column {
            spacing: 10
            MacChatSidebarContent {
                objectName: "sidebarCollapsedAttention"
                width: 300; height: 52
                isCollapsed: true
                sidebarButtonTitle: "Show sidebar, Vodora & Devozovu needs attention"
                showsSidebarButtonDot: true
                sidebarButtonDotColor: "errorColor"
            }
            MacChatSidebarContent {
                objectName: "sidebarCollapsedNews"
                width: 300; height: 52
                isCollapsed: true
                sidebarButtonTitle: "Show sidebar, a chat has something new"
                showsSidebarButtonDot: true
                sidebarButtonDotColor: "accent"
            }
            MacChatSidebarContent {
                objectName: "sidebarCollapsedPlain"
                width: 300; height: 52
                isCollapsed: true
                sidebarButtonTitle: "Show sidebar"
                isRefreshBusy: true
            }
        }
    }
}
