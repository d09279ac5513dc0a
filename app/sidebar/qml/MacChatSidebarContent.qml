import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.Shell.Presenter
import Vorla.DesignKit
import Vorla.Composer
import Vorla.ChatList
import Vorla.Family
import Vorla.Sidebar

// What the sidebar shows, from plain values (MacChatSidebarView feeds it from its state; the
// gallery from fixed ones). The toolbar on top (while expanded a flexible space, then the new
// chat and refresh buttons, 8 points, the sidebar button); below it the list, clipped under the
// toolbar: the brand header "~ vorla" (spoken "Vorla", a heading), then while `searchText` is
// empty the four destinations, the held-family card, the empty history and the chat sections,
// otherwise the search status and the results. The bottom bar (the search field and the update
// pill, 8 apart, padded 8 at the sides and below and 12 above) lies over the list's end, which
// fades out from the bar's top edge to its middle and is hidden below that. While collapsed
// only the toolbar shows. Every input goes out as a signal; nothing here decides.
// Inputs in order: the state's values (see the properties), then the signals.
FocusScope {
    id: root
    objectName: "macChatSidebarContent"

    property var sections: []
    property var lastChatId: null
    property string searchText
    property var searchResults: []
    property bool isSearching: false
    property bool showsSearchStatus: false
    property bool showsEmptyHistory: false
    property bool isSyncing: false
    property var cloudSync: ({})
    property var heldFamilyState: ({})
    property var selection: null
    // What the screen shows (the state's derived selection): a click on its row leaves the
    // keyboard where it is, for the state to hand to the conversation's composer.
    property var shownItem: null
    property var hoveredItem: null
    property bool requiresAttention: false
    property string settingsAccessibleValue
    property bool isRefreshBusy: false
    property string sidebarButtonTitle: qsTr("Hide sidebar")
    property bool showsSidebarButtonDot: false
    property string sidebarButtonDotColor: "accent"
    property bool isCollapsed: false
    property int searchFocusRequest: 0
    property bool isListFocused: false
    // What the list shows beside it (the conversation's card): Tab from the list moves into it.
    property Item listLeadsInto: null
    property var presenter: MacWindowPresenter

    signal rowClicked(var item)
    signal destinationClicked(string kind)
    signal hoveredItemEdited(var item)
    signal openRequested(var item)
    signal moveRequested(int delta)
    // Home or End in the list: its first or last row (`last`).
    signal edgeRequested(bool last)
    signal typeSelectRequested(string prefix)
    signal searchTextEdited(string text)
    signal searchFocusEdited(bool focused)
    signal listFocusEdited(bool focused)
    signal refreshClicked()
    signal sidebarButtonClicked()
    signal rowShown(string conversationId)
    // `at`: the row the menu opens by (from the keys: the Menu key, Shift+F10), null: at the pointer.
    signal menuRequested(var item, var chat, Item at)
    // "Delete Chat…"'s key (Ctrl+Backspace) on the list: its current row's chat, as the row's
    // menu's Delete asks for it.
    signal deleteRequested(var item)
    signal cancelRequest()
    signal askAgain()
    signal leaveFamily()
    signal openSettings()
    // The search field's keys: a handler answers whether it handled the key.
    property var searchDown: null
    property var searchReturn: null

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property color primary: DesignColors.asset("primaryTextColor", root.scheme)
    readonly property color background: DesignColors.asset("backgroundColor", root.scheme)
    readonly property bool isSearchMode: root.searchText.length > 0
    readonly property bool hasHeldCard: root.heldFamilyState.card !== null && root.heldFamilyState.card !== undefined
    readonly property int lineLimit: MacTextSize.scale > 1.0 ? 2 : 1
    readonly property real toolbarHeight: 52
    readonly property real barHeight: bottomBar.height
    readonly property var destinations: [
        { kind: "home", title: qsTr("Home"), icon: "ic_house" },
        { kind: "connectors", title: qsTr("Connectors"), icon: "ic_blocks" },
        { kind: "agents", title: qsTr("Agents"), icon: "ic_bot" },
        { kind: "settings", title: qsTr("Settings"), icon: "ic_settings" }
    ]

    implicitWidth: 300
    implicitHeight: 600

    // The toolbar.
    Row {
        id: toolbar
        objectName: "sidebarToolbar"
        x: root.isCollapsed ? 12 : root.width - toolbar.width - 12
        height: root.toolbarHeight
        spacing: 12

        MacSidebarNewChatButton {
            anchors.verticalCenter: parent.verticalCenter
            presenter: root.presenter
        }

        T.AbstractButton {
            id: refresh
            objectName: "sidebarRefreshButton"
            anchors.verticalCenter: parent.verticalCenter
            width: 24
            height: 24
            padding: 0
            // Reached by Tab, never by a click: a click leaves the keyboard where it was, as the
            // toolbar's other buttons do. While busy a press does nothing; the button stays
            // enabled, so the keyboard that pressed it stays on it.
            focusPolicy: Qt.TabFocus
            Accessible.role: Accessible.Button
            Accessible.name: root.isRefreshBusy ? qsTr("Refreshing conversations") : qsTr("Refresh conversations")
            ToolTip.text: qsTr("Refresh conversations (%1)").arg(MacKeyText.of("Ctrl+R"))
            ToolTip.visible: refreshHover.hovered
            ToolTip.delay: 500
            onClicked: if (!root.isRefreshBusy) root.refreshClicked()

            HoverHandler { id: refreshHover }

            contentItem: Item {
                BusyIndicator {
                    objectName: "sidebarRefreshSpinner"
                    anchors.centerIn: parent
                    width: 16
                    height: 16
                    visible: root.isRefreshBusy
                    running: root.isRefreshBusy
                    // The button it sits in is named; the spinner alone would be told nameless.
                    Accessible.ignored: true
                }
                Image {
                    objectName: "sidebarRefreshIcon"
                    anchors.centerIn: parent
                    width: 16
                    height: 16
                    visible: !root.isRefreshBusy
                    fillMode: Image.PreserveAspectFit
                    cache: false
                    sourceSize: Qt.size(16, 16) // qmllint disable type
                    source: Lumar.templateIcon(AppTheme.theme.iconSource("ic_refresh_cw"), root.primary)
                    Accessible.ignored: true
                }
            }
        }

        Item {
            width: 8 - toolbar.spacing
            height: 1
        }

        ToolbarIconButton {
            id: sidebarButton
            objectName: "sidebarToggleButton"
            anchors.verticalCenter: parent.verticalCenter
            icon: "ic_panel_left"
            title: root.sidebarButtonTitle
            showsAttentionDot: root.showsSidebarButtonDot
            attentionDotColor: DesignColors.asset(root.sidebarButtonDotColor, root.scheme)
            ToolTip.text: root.sidebarButtonTitle
            ToolTip.visible: sidebarButton.hovered
            ToolTip.delay: 500
            onAction: root.sidebarButtonClicked()
        }
    }

    // The bottom bar, before the list in the Tab loop: the search field keeps its one place
    // there (between the toolbar and the list), whatever the list leads into beside it (after
    // the list it came after the conversation's card, or before the home).
    Item {
        id: bottomBar
        objectName: "sidebarBottomBar"
        // Drawn over the list's end and its fade, though it stands before the list.
        z: 1
        visible: !root.isCollapsed
        y: root.height - bottomBar.height
        width: root.width
        height: 12 + barRow.height + 8

        Row {
            id: barRow
            x: 8
            y: 12
            width: bottomBar.width - 16
            spacing: 8

            MacSidebarSearchField {
                id: searchField
                anchors.verticalCenter: parent.verticalCenter
                width: barRow.width - (pill.visible ? pill.width + barRow.spacing : 0)
                text: root.searchText
                focusRequest: root.searchFocusRequest
                onTextEdited: (text) => root.searchTextEdited(text)
                onIsFocusedChanged: root.searchFocusEdited(searchField.isFocused)
            }
            MacSidebarUpdatePill {
                id: pill
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    // The list.
    FocusScope {
        id: listArea
        objectName: "sidebarList"
        visible: !root.isCollapsed
        y: root.toolbarHeight
        width: root.width
        // The list as it holds the keyboard (and its ring): down to the bottom bar, which stands
        // apart from it; its rows scroll on under the bar, fading out.
        height: bottomBar.y - root.toolbarHeight
        activeFocusOnTab: true
        KeyLoop.role: KeyLoop.List
        // Read as a list whose current row is the focus (each row says so as it becomes current,
        // and the list itself is heard only while no row is current).
        Accessible.role: Accessible.List
        Accessible.name: qsTr("Sidebar")
        AccessibleFocus.tellsRows: true
        // Tab from the list moves into what it shows beside it.
        FocusChain.leadsInto: root.listLeadsInto
        // The window's "Delete Chat…" key leaves its Ctrl+Backspace to the list while the list's
        // current row is a chat's: the list asks for that chat (ChatDeleteKeyMonitor).
        readonly property bool deletesCurrentChat: root.selection !== null && root.selection !== undefined
                                                   && root.selection.kind === "chat"
        onActiveFocusChanged: root.listFocusEdited(listArea.activeFocus)

        property string typed
        Timer {
            id: typeReset
            interval: 1000
            onTriggered: listArea.typed = ""
        }

        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Down || event.key === Qt.Key_Up) {
                root.moveRequested(event.key === Qt.Key_Down ? 1 : -1)
                event.accepted = true
            } else if ((event.key === Qt.Key_Home || event.key === Qt.Key_End)
                       && event.modifiers === Qt.NoModifier) {
                root.edgeRequested(event.key === Qt.Key_End)
                event.accepted = true
            } else if (event.key === Qt.Key_Menu
                       || (event.key === Qt.Key_F10 && event.modifiers === Qt.ShiftModifier)) {
                // The current row's menu (a chat row's: no other row has one), as a right-click
                // opens it, by the row.
                const row = listArea.AccessibleFocus.currentRow()
                if (row !== null)
                    root.menuRequested(row.item, null, row)
                event.accepted = true
            } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                if (root.selection !== null && root.selection !== undefined)
                    root.openRequested(root.selection)
                event.accepted = true
            } else if (event.key === Qt.Key_Backspace && event.modifiers === Qt.ControlModifier
                       && listArea.deletesCurrentChat) {
                root.deleteRequested(root.selection)
                event.accepted = true
            } else if (event.text.length === 1 && event.text.trim().length === 1
                       && (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)) === 0) {
                listArea.typed += event.text
                typeReset.restart()
                root.typeSelectRequested(listArea.typed)
                event.accepted = true
            }
        }

        Flickable {
            id: flick
            objectName: "sidebarFlickable"
            width: parent.width
            height: root.height - root.toolbarHeight
            clip: true
            contentWidth: width
            contentHeight: listContent.height + root.barHeight
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            TapHandler {
                acceptedButtons: Qt.LeftButton
                onTapped: listArea.forceActiveFocus()
            }

            Column {
                id: listContent
                objectName: "sidebarListContent"
                width: flick.width
                // The list's default font for rows that set none.
                property font rowFont: DesignKit.font("Figtree-Regular", 17 * root.s)

                Item {
                    width: listContent.width
                    height: brand.implicitHeight + 8
                    Text {
                        id: brand
                        objectName: "sidebarBrand"
                        x: 8 + 2
                        text: qsTr("~ vorla")
                        textFormat: Text.PlainText
                        font: DesignKit.font("Figtree-ExtraBold", 28 * root.s)
                        color: root.primary
                        Accessible.role: Accessible.Heading
                        Accessible.name: qsTr("Vorla")
                    }
                }

                // The delegates read the view's ids (Qt 6.4's lint takes them for unqualified).
                // qmllint disable unqualified
                // The destinations.
                Repeater {
                    model: root.isSearchMode ? [] : root.destinations
                    delegate: MacSidebarRow {
                        id: destination
                        required property var modelData
                        required property int index
                        objectName: "sidebarDestination_" + modelData.kind
                        width: listContent.width
                        height: destinationRow.implicitHeight
                        item: ({ kind: modelData.kind })
                        isFirst: index === 0
                        isLast: index === root.destinations.length - 1
                        hoveredItem: root.hoveredItem
                        // Home is drawn selected only while the list has the keyboard (where the
                        // current row is what the arrows move).
                        isSelected: (modelData.kind !== "home" || listArea.activeFocus)
                                    && MacSidebarChrome.sameItem(root.selection, destination.item)
                        // The current row moved by key stays in view.
                        onIsSelectedChanged: if (destination.isSelected && listArea.activeFocus) destination.FocusChain.reveal()
                        isListFocused: listArea.activeFocus
                        onHoveredItemEdited: (next) => root.hoveredItemEdited(next)
                        Accessible.role: Accessible.ListItem
                        Accessible.name: modelData.title
                        Accessible.description: modelData.kind === "settings" ? root.settingsAccessibleValue : ""
                        Accessible.onPressAction: root.destinationClicked(modelData.kind)

                        MacSidebarDestinationRow {
                            id: destinationRow
                            x: 8
                            width: parent.width - 16
                            title: destination.modelData.title
                            icon: destination.modelData.icon
                            needsAttention: destination.modelData.kind === "settings" && root.requiresAttention
                        }
                        TapHandler {
                            onTapped: {
                                listArea.forceActiveFocus()
                                // A page opened from its row is heard, not the row made current
                                // for the way back as the page comes (Home opens no page).
                                if (destination.modelData.kind !== "home")
                                    listArea.AccessibleFocus.holdRowsUntilTheKeyboardMoves()
                                root.destinationClicked(destination.modelData.kind)
                            }
                        }
                    }
                }

                Item {
                    objectName: "sidebarHeldCardHolder"
                    visible: !root.isSearchMode && root.hasHeldCard
                    width: listContent.width
                    height: visible ? held.implicitHeight : 0
                    HeldFamilyCardView {
                        id: held
                        x: 8
                        width: parent.width - 16
                        state: root.heldFamilyState
                        onCancelRequest: root.cancelRequest()
                        onAskAgain: root.askAgain()
                        onLeaveFamily: root.leaveFamily()
                    }
                }

                Item {
                    objectName: "sidebarEmptyHistoryHolder"
                    visible: !root.isSearchMode && root.showsEmptyHistory
                    width: listContent.width
                    height: visible ? empty.implicitHeight : 0
                    ChatListEmptyHistory {
                        id: empty
                        objectName: "sidebarEmptyHistory"
                        x: 8
                        width: parent.width - 16
                        isSyncing: root.isSyncing
                        cloudSync: root.cloudSync
                        onOpenSettings: root.openSettings()
                    }
                }

                // The chat sections, kept by their titles and their rows by the chats' ids: a
                // section or a row that stays keeps its items and shows its new values (a
                // rename changes the row's name in place, told once), rows that come or go
                // come and go alone.
                Repeater {
                    model: KeyedRows {
                        rows: root.isSearchMode ? [] : root.sections
                        keyName: "title"
                    }
                    delegate: Column {
                        id: section
                        required property var row
                        objectName: "sidebarSection"
                        width: listContent.width

                        Item {
                            width: section.width
                            height: header.implicitHeight + 8
                            SectionHeader {
                                id: header
                                objectName: "sidebarSectionHeader"
                                x: 8 + 6
                                width: section.width - 16 - 6
                                title: section.row.title
                                titleFont: DesignKit.font("Figtree-SemiBold", 20 * root.s)
                                subtitleFont: DesignKit.font("Figtree-Regular", 15 * root.s)
                                topPadding: 12
                            }
                        }

                        Repeater {
                            model: KeyedRows {
                                rows: section.row.chats
                            }
                            delegate: MacSidebarRow {
                                id: chatRow
                                required property var row
                                objectName: "sidebarChatRow"
                                readonly property var chat: chatRow.row
                                readonly property bool inView: {
                                    flick.contentY; flick.height; listContent.height
                                    const p = chatRow.mapToItem(listContent, 0, 0)
                                    return p.y + chatRow.height > flick.contentY && p.y < flick.contentY + flick.height
                                }
                                // The row's named actions, in order.
                                readonly property var accessibilityActions: [qsTr("Rename"), qsTr("Regenerate title"),
                                    chatRow.chat.isPinned ? qsTr("Unpin") : qsTr("Pin"), qsTr("Delete")]
                                width: listContent.width
                                height: rowView.implicitHeight
                                item: chatRow.chat.item
                                isFirst: chatRow.chat.isFirst
                                isLast: chatRow.chat.isLast
                                hoveredItem: root.hoveredItem
                                isSelected: MacSidebarChrome.sameItem(root.selection, chatRow.item)
                                onIsSelectedChanged: if (chatRow.isSelected && listArea.activeFocus) chatRow.FocusChain.reveal()
                                isListFocused: listArea.activeFocus
                                onHoveredItemEdited: (next) => root.hoveredItemEdited(next)
                                onInViewChanged: if (chatRow.inView) root.rowShown(chatRow.chat.id)
                                // A row already gone again by then (the list changed meanwhile) reports nothing.
                                // (What it reads is taken now: the row's context is gone with it.)
                                Component.onCompleted: {
                                    const sidebar = root
                                    const row = chatRow
                                    const id = chatRow.chat.id
                                    Qt.callLater(() => { if (row.inView === true) sidebar.rowShown(id) }) // qmllint disable type
                                }
                                Accessible.role: Accessible.ListItem
                                Accessible.name: rowView.isRenamed ? rowView.savingName : chatRow.chat.titleText
                                Accessible.description: rowView.spokenDescription

                                ChatRowView {
                                    id: rowView
                                    width: parent.width
                                    chat: chatRow.chat
                                    isSelected: false
                                    isGeneratingTitle: chatRow.chat.isGeneratingTitle
                                    noteLabel: chatRow.chat.noteLabel
                                    agentName: chatRow.chat.agentName
                                    agentIcon: chatRow.chat.agentIcon
                                    lineLimit: root.lineLimit
                                    // The row is named by its title.
                                    speaksTitle: false
                                }
                                // The row's own: the list's tap behind it (which takes the
                                // keyboard to the list) does not run for it.
                                TapHandler {
                                    acceptedButtons: Qt.LeftButton
                                    gesturePolicy: TapHandler.WithinBounds
                                    onTapped: {
                                        if (!MacSidebarChrome.sameItem(root.shownItem, chatRow.item)) {
                                            listArea.forceActiveFocus()
                                            // The conversation it opens gives its composer the
                                            // keyboard: heard there, not the row on the way.
                                            listArea.AccessibleFocus.holdRowsUntilTheKeyboardMoves()
                                        }
                                        root.rowClicked(chatRow.item)
                                    }
                                    onDoubleTapped: root.openRequested(chatRow.item)
                                }
                                // A right-click makes the row the list's current row (the
                                // list takes the keyboard, which comes back to it as the menu
                                // closes), and opens its menu.
                                TapHandler {
                                    acceptedButtons: Qt.RightButton
                                    onTapped: {
                                        listArea.forceActiveFocus(Qt.MouseFocusReason)
                                        root.menuRequested(chatRow.item, chatRow.chat, null)
                                    }
                                }
                            }
                        }
                    }
                }

                // The search status and results.
                Item {
                    objectName: "sidebarSearchStatusHolder"
                    visible: root.isSearchMode && root.showsSearchStatus
                    width: listContent.width
                    height: visible ? status.implicitHeight : 0
                    MacSearchStatusRow {
                        id: status
                        objectName: "sidebarSearchStatus"
                        x: 8
                        width: parent.width - 16
                        query: root.searchText
                        isSearching: root.isSearching
                    }
                }

                Repeater {
                    model: root.isSearchMode ? root.searchResults : []
                    delegate: MacSidebarRow {
                        id: resultRow
                        required property var modelData
                        objectName: "sidebarResultRow"
                        width: listContent.width
                        height: resultView.implicitHeight
                        item: modelData.item
                        isFirst: modelData.isFirst
                        isLast: modelData.isLast
                        hoveredItem: root.hoveredItem
                        isSelected: MacSidebarChrome.sameItem(root.selection, resultRow.item)
                        onIsSelectedChanged: if (resultRow.isSelected && listArea.activeFocus) resultRow.FocusChain.reveal()
                        isListFocused: listArea.activeFocus
                        onHoveredItemEdited: (next) => root.hoveredItemEdited(next)
                        // Read as the result's own words, as one row of the list.
                        Accessible.role: Accessible.ListItem
                        Accessible.name: resultView.Accessible.name
                        Accessible.description: resultView.Accessible.description

                        MacSearchResultRow {
                            id: resultView
                            width: parent.width
                            query: root.searchText
                            result: resultRow.modelData
                            Accessible.ignored: true
                        }
                        TapHandler {
                            onTapped: {
                                listArea.forceActiveFocus()
                                root.rowClicked(resultRow.item)
                            }
                            onDoubleTapped: root.openRequested(resultRow.item)
                        }
                    }
                }
                // qmllint enable unqualified
            }
        }
    }

    // The list fades out under the bottom bar: opaque at the bar's top edge, gone at its middle.
    Rectangle {
        objectName: "sidebarFade"
        visible: !root.isCollapsed
        y: bottomBar.y
        width: root.width
        height: bottomBar.height / 2
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.rgba(root.background.r, root.background.g, root.background.b, 0) }
            GradientStop { position: 1.0; color: root.background }
        }
    }
    Rectangle {
        visible: !root.isCollapsed
        y: bottomBar.y + bottomBar.height / 2
        width: root.width
        height: bottomBar.height - bottomBar.height / 2
        color: root.background
    }

    onIsListFocusedChanged: if (root.isListFocused && !listArea.activeFocus) listArea.forceActiveFocus()
}
