import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.ChatList
import Vorla.Settings
import Vorla.Family
import Vorla.Sidebar

// The main window's sidebar column over the chat list's `viewModel`. It makes its own state
// objects once (the sync and held-family view models, the shell, the column and the sidebar's
// state with its rules) and shows MacChatSidebarContent from them. While shown it observes the
// chat list and the shell's two flags; each showing refreshes the held family; the first showing
// selects Home or the open conversation. The search field's Down and Return act while it has
// focus with text typed; the window's "find" action (the menu bar's "Find…", Ctrl+F) reveals the column and focuses
// the field. The rename and delete alerts are modal to the window.
// Inputs in order: viewModel.
FocusScope {
    id: root
    objectName: "macChatSidebarView"

    property ChatListViewModel viewModel: null
    // What the list shows beside it: Tab from the list moves into it.
    property Item listLeadsInto: null
    // Tests: the state object to inspect.
    readonly property alias sidebarState: sidebarState
    readonly property alias findAction: findAction

    implicitWidth: 300
    implicitHeight: 600

    readonly property CloudSyncViewModel cloudSync: CloudSyncViewModel { }
    readonly property HeldFamilyAccessViewModel heldFamily: HeldFamilyAccessViewModel { }
    readonly property MacSidebarShell shell: MacSidebarShell {
        observing: root.visible
    }
    MacSidebarColumn { id: column }
    MacChatSidebarState {
        id: sidebarState
        viewModel: root.viewModel
        shell: root.shell
        column: column
        requiresAttention: root.cloudSync.requiresAttention
        isRowMenuShown: menu.visible
    }
    ChatListObservation {
        viewModel: root.viewModel
        active: root.visible
    }

    MacChatSidebarContent {
        id: content
        anchors.fill: parent
        listLeadsInto: root.listLeadsInto
        sections: sidebarState.sections
        lastChatId: sidebarState.lastChatId
        searchText: sidebarState.searchText
        searchResults: sidebarState.searchResults
        isSearching: root.viewModel !== null && root.viewModel.isSearching
        showsSearchStatus: sidebarState.showsSearchStatus
        showsEmptyHistory: sidebarState.showsEmptyHistory
        isSyncing: root.viewModel !== null && root.viewModel.isSyncing
        cloudSync: root.cloudSync.uiState
        heldFamilyState: root.heldFamily.uiState
        selection: sidebarState.selection
        shownItem: sidebarState.derivedSelection
        hoveredItem: sidebarState.hoveredItem
        requiresAttention: root.cloudSync.requiresAttention
        settingsAccessibleValue: sidebarState.settingsAccessibleValue
        isRefreshBusy: sidebarState.isRefreshBusy
        sidebarButtonTitle: sidebarState.sidebarButtonTitle
        showsSidebarButtonDot: sidebarState.showsSidebarButtonDot
        sidebarButtonDotColor: sidebarState.sidebarButtonDotColor
        isCollapsed: column.isCollapsed
        searchFocusRequest: sidebarState.searchFocusRequest
        isListFocused: sidebarState.isListFocused

        onRowClicked: (item) => { sidebarState.noteInput(false); sidebarState.listWrote(item) }
        onDestinationClicked: (kind) => { sidebarState.noteInput(false); sidebarState.destinationClicked(kind) }
        onHoveredItemEdited: (item) => { sidebarState.hoveredItem = item }
        onOpenRequested: (item) => sidebarState.open(item)
        onMoveRequested: (delta) => sidebarState.moveSelection(delta)
        onEdgeRequested: (last) => sidebarState.moveSelectionToEdge(last)
        onTypeSelectRequested: (prefix) => sidebarState.typeSelect(prefix)
        onSearchTextEdited: (text) => { sidebarState.searchText = text }
        onSearchFocusEdited: (focused) => { sidebarState.isSearchFocused = focused }
        onListFocusEdited: (focused) => { sidebarState.isListFocused = focused }
        onRefreshClicked: Qt.callLater(() => sidebarState.refresh()) // qmllint disable type
        onSidebarButtonClicked: sidebarState.toggleSidebar()
        onRowShown: (id) => sidebarState.loadMoreIfNeeded(id)
        onDeleteRequested: (item) => {
            const chat = sidebarState.menuChat([item])
            if (chat !== null && chat !== undefined)
                sidebarState.requestDelete(chat)
        }
        onMenuRequested: (item, chat, at) => {
            const menuChat = sidebarState.menuChat([item])
            if (menuChat === null || menuChat === undefined)
                return
            menu.chat = menuChat
            sidebarState.rowMenuOpened(item)
            menu.isGeneratingTitle = menuChat.isGeneratingTitle
            // From the keys: below the row's title, as this desktop opens a row's menu by key.
            if (at !== null && at !== undefined)
                MenuPlacement.popup(menu, at, 24)
            else
                menu.popup()
        }
        onCancelRequest: root.heldFamily.cancelRequest()
        onAskAgain: root.heldFamily.askAgain()
        onLeaveFamily: root.heldFamily.leaveFamily()
        onOpenSettings: sidebarState.open({ kind: "settings" })
    }

    ChatRowMenuItems {
        id: menu
        objectName: "sidebarChatMenu"
        Component.onCompleted: {
            menu.onRename = () => sidebarState.rename(menu.chat)
            menu.onRegenerateTitle = () => sidebarState.regenerateTitle(menu.chat)
            menu.onTogglePinned = () => sidebarState.togglePinned(menu.chat)
            menu.onDelete = () => sidebarState.requestDelete(menu.chat)
        }
    }

    // The search field's Down and Return (with text typed) and Escape, while it has focus; and
    // Escape in the list over the results, which leaves the search as the field's does.
    MacSearchFieldKeys {
        isActive: sidebarState.isSearchFocused
        isListOverResults: sidebarState.isListFocused && sidebarState.searchText.length > 0
        downAction: () => sidebarState.searchDown()
        returnAction: () => sidebarState.searchReturn()
        escapeAction: () => sidebarState.searchEscape()
    }
    MacSidebarColumnReader { column: column }

    MacMenuAction {
        id: findAction
        objectName: "sidebarFindAction"
        name: "find"
        onPerformed: sidebarState.find()
    }

    ChatListAlert {
        id: renameAlert
        objectName: "renameChatAlert"
        title: qsTr("Rename Chat")
        shown: sidebarState.isRenaming
        hasField: true
        fieldText: sidebarState.renameText
        fieldPlaceholder: qsTr("New chat")
        cancelTitle: qsTr("Cancel")
        confirmTitle: qsTr("Save")
        message: sidebarState.renameProgress.failure
        saving: sidebarState.renameProgress.isSaving
        onFieldEdited: (text) => { sidebarState.renameText = text }
        onCancelled: sidebarState.cancelRename()
        onConfirmed: sidebarState.saveRename()
    }
    ChatListAlert {
        id: deleteAlert
        objectName: "deleteChatAlert"
        title: qsTr("Delete Chat?")
        message: sidebarState.deleteMessage
        shown: sidebarState.isConfirmingDelete
        cancelTitle: qsTr("Cancel")
        confirmTitle: qsTr("Delete")
        isDestructive: true
        onCancelled: sidebarState.cancelDelete()
        onConfirmed: sidebarState.confirmDelete()
    }

    // Each showing refreshes the held family; the first also selects the derived selection.
    onVisibleChanged: {
        if (!root.visible)
            return
        root.heldFamily.refresh()
        sidebarState.shown()
    }
    Component.onCompleted: {
        if (!root.visible)
            return
        root.heldFamily.refresh()
        sidebarState.shown()
    }
}
