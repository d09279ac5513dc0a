import QtQuick
import QtQuick.Controls
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Family
import Vorla.ChatList

// The drawer's chat list over `viewModel` (a ChatListViewModel): the brand "~ vorla" (spoken
// "Vorla"), the search field ("Search chats"), then in one scrolling column, 16 apart and padded
// 16: while `searchText` is not empty (blanks included) only the search results; otherwise the
// destinations card (Home, Connectors, Agents, Settings on the glass, dividers inset 14), the
// held-family card, the empty history (only when loading ended with no chats) and one card of
// chats per recency section. A tap on a chat selects it. Home, a chat and a result end with
// `close` (the host closes the drawer); Connectors, Agents and Settings do not. Pulling past the
// top refreshes. The search begins when the field becomes active and ends when it is closed
// (Escape or "Cancel"), which clears the text; every change of the text is one query. Made with
// `ownsViewModels` false (the gallery, tests), its state makes no sync or held-family view model
// and it reads `cloudSyncState` and `heldFamilyState` as given.
// Inputs in order: viewModel, onClose (the signal `close`), isScrollLocked.
FocusScope {
    id: root
    objectName: "chatListView"

    property ChatListViewModel viewModel: null
    signal close()
    property bool isScrollLocked: false
    property bool ownsViewModels: true
    property var cloudSyncState: viewState.cloudSync ? viewState.cloudSync.uiState : ({})
    property var heldFamilyState: viewState.heldFamily ? viewState.heldFamily.uiState : ({})

    // The view's state and actions.
    readonly property alias viewState: viewState
    property alias searchText: viewState.searchText

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property color primary: DesignColors.asset("primaryTextColor", root.scheme)
    readonly property bool requiresAttention: root.cloudSyncState.requiresAttention === true
    // From the view model's state (the gallery gives them). Both read isLoading so that each new
    // state (one uiStateChanged) recomputes them.
    property var sections: root.viewModel && root.viewModel.isLoading !== undefined
                           ? ChatList.sections(root.viewModel) : []
    property var lastChatId: root.viewModel && root.viewModel.isLoading !== undefined
                             ? ChatList.lastChatId(root.viewModel) : null
    property bool showsEmptyHistory: root.viewModel !== null && !root.viewModel.isLoading
                                     && (root.lastChatId === null || root.lastChatId === undefined)
    property var searchResults: root.viewModel ? root.viewModel.searchResults : []
    property bool isSearching: root.viewModel !== null && root.viewModel.isSearching
    property bool isSyncing: root.viewModel !== null && root.viewModel.isSyncing
    readonly property var destinations: [
        { kind: "home", title: "Home", icon: "ic_house" },
        { kind: "connectors", title: "Connectors", icon: "ic_blocks" },
        { kind: "agents", title: "Agents", icon: "ic_bot" },
        { kind: "settings", title: "Settings", icon: "ic_settings" }
    ]

    ChatListViewState {
        id: viewState
        viewModel: root.viewModel
        ownsViewModels: root.ownsViewModels
        onCloseRequested: root.close()
        // The held family is refreshed when the view is first shown.
        onOwnsViewModelsChanged: if (viewState.heldFamily) viewState.heldFamily.refresh()
    }

    implicitWidth: 360
    implicitHeight: 700

    ChatListObservation {
        viewModel: root.viewModel
        active: root.visible
    }

    Rectangle {
        anchors.fill: parent
        color: DesignColors.asset("backgroundColor", root.scheme)
    }

    Text {
        id: brand
        objectName: "chatListBrand"
        x: 16
        y: 12
        text: qsTr("~ vorla")
        textFormat: Text.PlainText
        font: DesignKit.font("Figtree-ExtraBold", 28 * root.s)
        color: root.primary
        Accessible.role: Accessible.Heading
        Accessible.name: qsTr("Vorla")
    }

    FocusScope {
        id: searchScope
        objectName: "chatListSearch"
        x: 16
        y: brand.y + brand.height + 8
        width: root.width - 32
        height: search.height
        onActiveFocusChanged: if (searchScope.activeFocus) viewState.isSearchPresented = true
        Keys.onEscapePressed: viewState.isSearchPresented = false

        MacSearchField {
            id: search
            objectName: "chatListSearchField"
            width: searchScope.width - (cancel.visible ? cancel.width + 8 : 0)
            text: root.searchText
            prompt: qsTr("Search chats")
            onTextEdited: (text) => {
                viewState.isSearchPresented = true
                viewState.searchText = text
            }
        }
        TextButton {
            id: cancel
            objectName: "chatListSearchCancel"
            visible: viewState.isSearchPresented
            anchors.right: parent.right
            anchors.verticalCenter: search.verticalCenter
            title: qsTr("Cancel")
            isInline: true
            font: DesignKit.font("Figtree-Regular", 17 * root.s)
            onAction: {
                viewState.isSearchPresented = false
                root.forceActiveFocus()
            }
        }
    }

    Flickable {
        id: flick
        objectName: "chatListFlickable"
        y: searchScope.y + searchScope.height + 8
        width: root.width
        height: root.height - flick.y
        clip: true
        interactive: !root.isScrollLocked
        contentWidth: width
        contentHeight: stack.height + 32
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        // Pull to refresh: an overscroll past the top.
        onDragEnded: if (flick.contentY < -60) viewState.refresh()
        onMovementStarted: root.forceActiveFocus()

        // The delegates read the view's ids (Qt 6.4's lint takes them for unqualified).
        // qmllint disable unqualified
        Column {
            id: stack
            objectName: "chatListStack"
            x: 16
            y: 16
            width: flick.width - 32
            spacing: 16

            ChatSearchResultsView {
                id: results
                objectName: "chatListResults"
                visible: root.searchText.length > 0
                width: stack.width
                query: root.searchText
                results: root.searchResults
                isSearching: root.isSearching
                Component.onCompleted: results.onOpen = (result) => viewState.openResultFor(result.conversationId)
            }

            Item {
                objectName: "chatListDestinations"
                visible: root.searchText.length === 0
                width: stack.width
                height: destinationColumn.height

                ControlGlassSurface {
                    anchors.fill: parent
                    radius: 16
                    enabled: false
                }
                Column {
                    id: destinationColumn
                    width: parent.width
                    Repeater {
                        model: root.destinations
                        delegate: Column {
                            id: destination
                            required property var modelData
                            required property int index
                            readonly property bool needsAttention: modelData.kind === "settings" && root.requiresAttention
                            objectName: "chatListDestination_" + modelData.kind
                            width: destinationColumn.width

                            Rectangle {
                                visible: destination.index > 0
                                x: 14
                                width: destination.width - 14
                                height: 1
                                color: DesignColors.asset("borderColorSubtle", root.scheme)
                            }
                            Item {
                                objectName: "chatListDestinationButton"
                                width: destination.width
                                height: label.implicitHeight + 28
                                readonly property string spokenName: destination.needsAttention
                                    ? qsTr("Settings, Vodora & Devozovu needs attention")
                                    : destination.modelData.title
                                Accessible.role: Accessible.Button
                                Accessible.name: spokenName
                                // Qt's press action of a button calls it, the one "Press" a reader is offered (a press
                                // handler beside it listed a second).
                                function accessiblePressAction() {
                                    viewState.openDestination(destination.modelData.kind)
                                }

                                Row {
                                    id: label
                                    x: 14
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: parent.width - 28
                                    spacing: 12
                                    Image {
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 20 * root.s
                                        height: 20 * root.s
                                        fillMode: Image.PreserveAspectFit
                                        cache: false
                                        sourceSize: Qt.size(20 * root.s, 20 * root.s) // qmllint disable type
                                        source: Lumar.templateIcon(AppTheme.theme.iconSource(destination.modelData.icon), root.primary)
                                        Accessible.ignored: true
                                    }
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: label.width - 20 * root.s - 12 - (dot.visible ? dot.width + 12 : 0)
                                        text: destination.modelData.title
                                        textFormat: Text.PlainText
                                        font: DesignKit.font("Figtree-Bold", 17 * root.s)
                                        color: root.primary
                                        Accessible.ignored: true
                                    }
                                    AttentionDot {
                                        id: dot
                                        objectName: destination.modelData.kind === "settings" ? "chatListSettingsDot" : "chatListDestinationDot"
                                        anchors.verticalCenter: parent.verticalCenter
                                        visible: destination.needsAttention
                                        color: DesignColors.asset("errorColor", root.scheme)
                                    }
                                }
                                TapHandler { onTapped: viewState.openDestination(destination.modelData.kind) }
                            }
                        }
                    }
                }
            }

            HeldFamilyCardView {
                objectName: "chatListHeldCard"
                visible: root.searchText.length === 0 && root.heldFamilyState.card !== null
                         && root.heldFamilyState.card !== undefined
                width: stack.width
                state: root.heldFamilyState
                onCancelRequest: if (viewState.heldFamily) viewState.heldFamily.cancelRequest()
                onAskAgain: if (viewState.heldFamily) viewState.heldFamily.askAgain()
                onLeaveFamily: if (viewState.heldFamily) viewState.heldFamily.leaveFamily()
            }

            ChatListEmptyHistory {
                objectName: "chatListEmptyHistory"
                visible: root.searchText.length === 0 && root.showsEmptyHistory
                width: stack.width
                isSyncing: root.isSyncing
                cloudSync: root.cloudSyncState
                onOpenSettings: viewState.openDestination("settings")
            }

            Repeater {
                model: root.searchText.length === 0 ? root.sections : []
                delegate: Column {
                    id: section
                    required property var modelData
                    objectName: "chatListSection"
                    width: stack.width
                    spacing: 8

                    SectionHeader {
                        x: 14
                        width: section.width - 28
                        title: section.modelData.title
                        titleFont: DesignKit.font("Figtree-SemiBold", 20 * root.s)
                        subtitleFont: DesignKit.font("Figtree-Regular", 15 * root.s)
                        topPadding: 12
                    }
                    Item {
                        width: section.width
                        height: chats.height
                        ControlGlassSurface {
                            anchors.fill: parent
                            radius: 16
                            enabled: false
                        }
                        Column {
                            id: chats
                            width: parent.width
                            Repeater {
                                model: section.modelData.chats
                                delegate: Column {
                                    id: entry
                                    required property var modelData
                                    required property int index
                                    readonly property var chat: modelData
                                    readonly property bool isSelected: root.viewModel !== null
                                        && root.viewModel.selectedConversationId === entry.chat.id
                                    readonly property bool inView: {
                                        flick.contentY; flick.height; stack.height
                                        const p = entry.mapToItem(stack, 0, 0)
                                        return p.y + entry.height + 16 > flick.contentY && p.y + 16 < flick.contentY + flick.height
                                    }
                                    readonly property var accessibilityActions: [qsTr("Rename"), qsTr("Regenerate title"),
                                        entry.chat.isPinned ? qsTr("Unpin") : qsTr("Pin"), qsTr("Delete")]
                                    objectName: "chatListEntry"
                                    width: chats.width
                                    onInViewChanged: if (entry.inView) viewState.rowShown(entry.chat.id)
                                    Component.onCompleted: Qt.callLater(() => { if (entry.inView) viewState.rowShown(entry.chat.id) }) // qmllint disable type

                                    Rectangle {
                                        objectName: "chatListDivider"
                                        visible: entry.index > 0
                                        x: 14
                                        width: entry.width - 14
                                        height: 1
                                        color: DesignColors.asset("borderColorSubtle", root.scheme)
                                    }
                                    ChatRowView {
                                        id: listRow
                                        objectName: "chatListRow"
                                        width: entry.width
                                        chat: entry.chat
                                        isSelected: entry.isSelected
                                        isGeneratingTitle: entry.chat.isGeneratingTitle
                                        noteLabel: entry.chat.noteLabel
                                        agentName: entry.chat.agentName
                                        agentIcon: entry.chat.agentIcon
                                        Accessible.role: Accessible.Button
                                        Accessible.name: listRow.isRenamed ? listRow.savingName : entry.chat.titleText
                                        Accessible.description: listRow.spokenDescription
                                        Accessible.selected: entry.isSelected
                                        // Qt's press action of a button calls it, the one "Press" a reader is offered (a press
                                        // handler beside it listed a second).
                                        function accessiblePressAction() {
                                            viewState.select(entry.chat)
                                        }
                                        TapHandler {
                                            acceptedButtons: Qt.LeftButton
                                            onTapped: viewState.select(entry.chat)
                                        }
                                        TapHandler {
                                            acceptedButtons: Qt.RightButton
                                            onTapped: {
                                                menu.chat = entry.chat
                                                menu.isGeneratingTitle = entry.chat.isGeneratingTitle
                                                menu.popup()
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // qmllint enable unqualified

    ChatRowMenuItems {
        id: menu
        objectName: "chatListMenu"
        Component.onCompleted: {
            menu.onRename = () => viewState.requestRename(menu.chat)
            menu.onRegenerateTitle = () => viewState.regenerateTitle(menu.chat)
            menu.onTogglePinned = () => viewState.togglePinned(menu.chat)
            menu.onDelete = () => viewState.requestDelete(menu.chat)
        }
    }

    ChatListAlert {
        objectName: "chatListRenameAlert"
        title: qsTr("Rename Chat")
        shown: viewState.isRenaming
        hasField: true
        fieldText: viewState.renameText
        fieldPlaceholder: qsTr("New chat")
        cancelTitle: qsTr("Cancel")
        confirmTitle: qsTr("Save")
        message: viewState.renameProgress.failure
        saving: viewState.renameProgress.isSaving
        onFieldEdited: (text) => { viewState.renameText = text }
        onCancelled: viewState.cancelRename()
        onConfirmed: viewState.saveRename()
    }
    ChatListAlert {
        objectName: "chatListDeleteAlert"
        title: qsTr("Delete Chat?")
        message: viewState.deleteMessage
        shown: viewState.isConfirmingDelete
        cancelTitle: qsTr("Cancel")
        confirmTitle: qsTr("Delete")
        isDestructive: true
        onCancelled: viewState.cancelDelete()
        onConfirmed: viewState.confirmDelete()
    }
}
