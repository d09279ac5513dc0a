import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Connectors

// The connectors screen: the sheet chrome "Connectors" ("Close connectors", "Powered by
// Composio" with "composio_logo") with the refresh button "Check your connectors and accounts
// again", the catalogue and detail columns, the category sheet and the three alerts. It makes
// one ConnectorsViewModel when it is made (unless handed one) and keeps it for its life.
//
// Shown, it copies the stored search text into `query` (which searches it again), asks for a
// refresh and starts the view model's four observations; going, it ends them. Every later
// change of `query` searches; the application becoming active again refreshes; a change of the
// authorization address (not the one pending when the screen opened) opens it in the browser,
// through `openAuthorization`, which the detail column's button also calls. Closing asks the
// shared view model to dismiss the flow (which cancels an authorization in progress), then
// calls `onDismiss` when set.
// Inputs: onDismiss (a function without arguments, or null); `viewModel` stands in for the
// made one where a test or the gallery hands its own.
Item {
    id: root
    objectName: "connectorsView"

    property var onDismiss: null // qmllint disable unqualified
    property var viewModel: null
    property var accountToDisconnect: null
    property bool browserFailed: false
    property string query
    property bool categoriesPresented: false
    // The connector opened from the catalogue while the keyboard was in it: its details take the
    // keyboard once they show (`keyboardToDetail`), and Escape there gives it back to the tile or
    // row it came from (`detailOpener`, that control's holder by name: the rows are made anew).
    property string keyboardToDetail
    property string detailOpener

    // Set once the screen is shown: the changes before it (the view model's arrival) are not
    // changes a person made.
    property bool shown: false
    readonly property var uiState: root.viewModel ? root.viewModel.uiState : ({})
    readonly property var selectedId: root.viewModel ? root.viewModel.selectedId : null
    readonly property var actionFailure: root.viewModel ? root.viewModel.actionFailure : null
    readonly property string authorizationUrl: root.viewModel ? root.viewModel.authorizationUrl : ""
    readonly property int scenePhase: Environment.scenePhase
    readonly property var connectors: root.uiState.connectors ? root.uiState.connectors : []
    readonly property macRefreshAction refreshAction: root.viewModel && root.viewModel.refreshAction ? root.viewModel.refreshAction : root.noRefresh
    property macRefreshAction noRefresh
    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme

    width: parent ? parent.width : 900
    height: parent ? parent.height : 680

    Component {
        id: viewModelMaker
        ConnectorsViewModel {}
    }

    Component.onCompleted: {
        if (!root.viewModel)
            root.viewModel = viewModelMaker.createObject(root)
        root.shown = true
        root.query = root.uiState.query ? root.uiState.query : ""
        root.viewModel.refresh()
        root.viewModel.observe()
        root.viewModel.observeSelection()
        root.viewModel.observeFailures()
        root.viewModel.observeBuiltins()
    }
    Component.onDestruction: {
        if (root.viewModel)
            root.viewModel.endObservations()
    }

    onQueryChanged: {
        if (root.viewModel)
            root.viewModel.columnQuery = root.query
        if (root.shown)
            root.viewModel.search(root.query)
    }
    onScenePhaseChanged: {
        if (root.shown && root.scenePhase === Environment.Active)
            root.viewModel.refresh()
    }
    onAuthorizationUrlChanged: {
        if (root.shown && root.authorizationUrl !== "")
            root.openAuthorization(root.authorizationUrl)
    }

    // Checks the address and hands it to the browser; a refusal at any step, or a browser that
    // did not open it, shows "Couldn’t open the browser".
    function openAuthorization(address: string) {
        root.browserFailed = !root.viewModel.openAuthorization(address)
    }

    // Opens a connector from a row, a tile or the retry button; from a tile or a row that holds
    // the keyboard, or a row clicked (`clicked`: its name; a click leaves the keyboard where it was),
    // the details take it once they show, or at once when they already show (no change of them is
    // to come), and Escape there gives it to that tile or row.
    function openConnector(id: string, clicked: string) {
        const holder = FlowChrome.keyboardHolderIn(FlowChrome.findItem(root, "connectorsCatalogList"),
                                                   ["proactiveTile_", "connectorRow_"])
        const opener = holder !== "" ? holder : (clicked ?? "")
        root.keyboardToDetail = opener !== "" ? id : ""
        root.detailOpener = opener
        root.viewModel.open(id)
        const pane = root.viewModel.detailPane
        const detail = FlowChrome.findItem(root, "connectorsDetail")
        if (detail !== null && pane.content === "card" && (pane.card?.connector?.id ?? "") === id)
            root.detailShown(FlowChrome.findItem(detail, "connectorsDetailCard"), id)
    }

    // The details of connector `id` have shown in `card`: the keyboard goes to their first
    // control when they were opened from it.
    function detailShown(card: Item, id: string) {
        if (root.keyboardToDetail === "" || root.keyboardToDetail !== id)
            return
        root.keyboardToDetail = ""
        Qt.callLater(() => FlowChrome.focusFirstStopIn(card)) // qmllint disable type
    }

    // Escape (the header's close action) with the keyboard in the details: back to the tile or
    // row they were opened from, while it shows; false when it does not apply. A press on the
    // close button takes the keyboard to it first.
    function backToOpener(): bool {
        const opener = root.detailOpener
        if (opener === "" || !FlowChrome.holdsKeyboard(FlowChrome.findItem(root, "connectorsDetail")))
            return false
        root.detailOpener = ""
        return FlowChrome.focusFirstStopInNamed(root, opener)
    }

    // "Open authorization": the pending authorization's address again, when there is one.
    function reopenAuthorization() {
        if (root.authorizationUrl !== "")
            root.openAuthorization(root.authorizationUrl)
    }

    // "Clear filters": the search text first, then all categories.
    function clearFilters() {
        root.query = ""
        root.viewModel.category("")
    }

    // The header's close button.
    function close() {
        root.viewModel.dismiss()
        if (typeof root.onDismiss === "function")
            root.onDismiss() // qmllint disable type
    }

    MacRefreshControl {
        objectName: "connectorsRefresh"
        anchors.fill: parent
        help: DesignKit.localized("Check your connectors and accounts again")
        isDisabled: false
        action: root.refreshAction

        ModalFlowScaffold {
            objectName: "connectorsScaffold"
            navigation: FlowChrome.modalRoot(DesignKit.localized("Connectors"), DesignKit.localized("Close connectors"),
                                             () => { if (!root.backToOpener()) root.close() })
            subtitle: DesignKit.localized("Powered by Composio")
            subtitleImage: "composio_logo"

            Item {
                id: page
                objectName: "connectorsPage"
                anchors.fill: parent
                readonly property real headerInset: page.Environment.named.macFlowHeaderInset ?? 0 // qmllint disable type

                MacCatalogColumns {
                    y: page.headerInset
                    width: page.width
                    height: Math.max(0, page.height - page.headerInset)
                    catalog: catalogColumn
                    detail: detailColumn
                }
            }
        }
    }

    // The columns and the sheet are made by loaders of other files, so their components are not
    // bound to this file's context; they read the screen's ids (Qt 6.4's lint takes them for
    // unqualified).
    // qmllint disable unqualified

    // The catalogue column: a scrolled lazy list, 16 in at the sides and below, 8 above and
    // below its content, 12 between rows; pulled down past its top it refreshes. Above the
    // rows, the search row: the search field and the category filter button. The rows are the
    // view model's `catalogRows`, keyed by their section-prefixed ids.
    Component {
        id: catalogColumn

        ListView {
            id: list
            objectName: "connectorsCatalogList"
            readonly property macFlowRefresh pullRefresh: FlowChrome.flowRefresh("", false, FlowChrome.newRunner(), root.refreshAction)
            readonly property real rowWidth: Math.max(0, list.width - 32)
            // The proactive box's height once a frame last showed it.
            property real proactiveHeight: 0
            clip: true
            spacing: 12
            leftMargin: 16
            rightMargin: 16
            topMargin: 8
            bottomMargin: 8 + 16
            boundsBehavior: Flickable.DragOverBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
            model: root.viewModel ? root.viewModel.catalogRows : null
            // No current row: a list gives its current row the focus whenever it makes one
            // (the rows coming back after a search), which would take it from the search field.
            // Cleared once the model is set: setting the model makes the first row current.
            onModelChanged: list.currentIndex = -1
            // Up and Down on a row go to the control of the row above or below (the list's own
            // keys would make a row current, which took the keyboard off the controls); at the
            // list's ends the keyboard stays.
            keyNavigationEnabled: false
            Keys.onPressed: event => {
                if ((event.key !== Qt.Key_Up && event.key !== Qt.Key_Down) || event.modifiers !== Qt.NoModifier)
                    return
                if (FlowChrome.keyboardHolderIn(list, ["catalogItem_"]) === "")
                    return
                FlowChrome.focusNeighbourStopIn(list, event.key === Qt.Key_Down, list.headerItem)
                event.accepted = true
            }
            onDragEnded: {
                if (list.verticalOvershoot < -64)
                    list.pullRefresh.run()
            }
            // The rows in view keep their places as rows come and go above them (a connection's
            // waiting rows above Discover): Qt's list, placing rows inserted beside a row it keeps
            // made above the view (its cache), moved the rows in view by its estimate of the new
            // rows' height. As the rows are about to change, those in view are noted with their
            // places, the one under the pointer first; once the list has laid the change out, the
            // first of them still there stands where it stood (within the list's bounds). A list at
            // its top stays there.
            property var placesBefore: null
            HoverHandler {
                id: listHover
            }
            Connections {
                target: list.model
                function onRowsAboutToBeInserted() { list.notePlaces() }
                function onRowsAboutToBeRemoved() { list.notePlaces() }
                function onRowsAboutToBeMoved() { list.notePlaces() }
            }
            function notePlaces() {
                // At its top the list stays at its top: rows that come there show.
                if (list.placesBefore !== null || list.moving || !list.visible || list.atYBeginning)
                    return
                const top = list.contentY
                const pointer = listHover.hovered ? listHover.parent.mapToItem(list.contentItem, listHover.point.position) : null
                const pointed = pointer !== null ? list.itemAt(pointer.x, pointer.y) : null
                const rows = []
                const made = list.contentItem.children
                for (let i = 0; i < made.length; ++i) {
                    const row = made[i]
                    if (!row.visible || !row.objectName.startsWith("catalogItem_"))
                        continue
                    if (row.y + row.height > top && row.y < top + list.height)
                        rows.push(row)
                }
                rows.sort((a, b) => a.y - b.y)
                if (pointed !== null && rows.indexOf(pointed) > 0) {
                    rows.splice(rows.indexOf(pointed), 1)
                    rows.unshift(pointed)
                }
                if (rows.length === 0)
                    return
                list.placesBefore = rows.map(row => ({ name: row.objectName, offset: row.y - top }))
                Qt.callLater(list.keepPlaces) // qmllint disable type
            }
            function keepPlaces() {
                const places = list.placesBefore
                list.placesBefore = null
                if (places === null || list.moving)
                    return
                list.forceLayout()
                for (const place of places) {
                    let found = null
                    const made = list.contentItem.children
                    for (let i = 0; i < made.length; ++i) {
                        if (made[i].visible && made[i].objectName === place.name)
                            found = made[i]
                    }
                    if (found === null)
                        continue
                    const least = list.originY - list.topMargin
                    const most = Math.max(least, list.originY + list.contentHeight + list.bottomMargin - list.height)
                    list.contentY = Math.min(most, Math.max(least, found.y - place.offset))
                    return
                }
            }
            // The paging row holding the keyboard: its place in the rows, whether the keyboard came
            // to it down the rows (Tab from the row above) or round from outside the list (Shift+Tab
            // from the sheet's first control), and the person's own moves of the keyboard by then.
            // The rows that come in its place take the keyboard, unless the person has moved it on
            // meanwhile: down the rows, the first of them (the walk goes on); from outside, the
            // catalogue's end once more is loaded (its last row, or the next paging row while still
            // more can come).
            property int pagingKeyboardAt: -1
            property bool pagingFromRows: false
            property double pagingKeyboardMoves: 0
            // The keyboard's holder before the current one, to tell where it came from.
            readonly property Item keyboardNow: list.Window.activeFocusItem
            property Item keyboardBefore: null
            property Item keyboardLast: null
            onKeyboardNowChanged: {
                list.keyboardBefore = list.keyboardLast
                list.keyboardLast = list.keyboardNow
            }
            onCountChanged: {
                if (list.pagingKeyboardAt >= 0)
                    Qt.callLater(list.keyboardToPagedRows) // qmllint disable type
            }
            function keyboardToPagedRows() {
                const at = list.pagingKeyboardAt
                if (at < 0)
                    return
                if (FlowChrome.keyboardMovesByThePerson() !== list.pagingKeyboardMoves) {
                    list.pagingKeyboardAt = -1
                    return
                }
                const target = list.pagingFromRows ? Math.min(at, list.count - 1) : list.count - 1
                if (target < 0)
                    return
                list.positionViewAtIndex(target, ListView.Contain)
                const row = list.itemAtIndex(target)
                if (row === null || FlowChrome.holdsKeyboard(row))
                    return
                // A paging row again keeps the keyboard waiting for the rows with it (each row has one
                // control: the first stop is the row's).
                if (!row.objectName.startsWith("catalogItem_spinner:"))
                    list.pagingKeyboardAt = -1
                FlowChrome.focusFirstStopIn(row)
            }

            header: Item {
                width: list.rowWidth
                height: searchRow.height + 12

                Row {
                    id: searchRow
                    objectName: "connectorsSearchRow"
                    width: parent.width
                    spacing: 8

                    MacSearchField {
                        id: search
                        objectName: "connectorsSearch"
                        anchors.verticalCenter: parent.verticalCenter
                        width: searchRow.width - filter.width - 8
                        text: root.query
                        prompt: DesignKit.localized("Search connectors")
                        onTextEdited: text => root.query = text
                    }

                    MacCircleIconButton {
                        id: filter
                        objectName: "connectorsCategoryFilter"
                        anchors.verticalCenter: parent.verticalCenter
                        icon: "ic_list_filter"
                        title: root.viewModel ? root.viewModel.selectedCategoryTitle : ""
                        isActive: (root.uiState.category ?? "") !== ""
                        onAction: root.categoriesPresented = true
                    }
                }
            }

            delegate: Loader {
                id: row
                required property string key
                required property string kind
                required property string text
                required property var subtitle
                required property real topPadding
                required property string itemId
                required property string iconName
                required property bool isOn
                required property var connector
                required property string status
                required property bool connected
                required property bool selected
                required property var tiles
                objectName: "catalogItem_" + row.key
                width: list.rowWidth
                sourceComponent: row.kind === "notice" ? noticeItem
                               : row.kind === "header" ? headerItem
                               : row.kind === "tool" ? toolItem
                               : row.kind === "loading" ? loadingItem
                               : row.kind === "proactive" ? proactiveItem
                               : row.kind === "row" ? connectorItem
                               : row.kind === "chip" ? chipItem
                               : row.kind === "failure" ? failureItem
                               : row.kind === "noMatch" ? noMatchItem
                               : row.kind === "spinner" ? spinnerItem : null

                Component {
                    id: noticeItem
                    Text {
                        textFormat: Text.PlainText
                        width: list.rowWidth
                        text: row.text
                        wrapMode: Text.Wrap
                        font: DesignKit.font("Figtree-Regular", 15 * root.s)
                        color: DesignColors.asset("secondaryTextColor", root.scheme)
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
                Component {
                    id: headerItem
                    SectionHeader {
                        width: list.rowWidth
                        title: row.text
                        subtitle: row.subtitle
                        titleFont: DesignKit.font("Figtree-SemiBold", 20 * root.s)
                        subtitleFont: DesignKit.font("Figtree-Regular", 15 * root.s)
                        topPadding: 12 + row.topPadding
                    }
                }
                Component {
                    id: toolItem
                    ToolCard {
                        width: list.rowWidth
                        title: row.text
                        subtitle: row.subtitle
                        leadingIconName: row.iconName
                        isOn: row.isOn
                        isDisabled: false
                        onToggled: isOn => root.viewModel.setBuiltinEnabled(row.itemId, isOn)
                    }
                }
                Component {
                    id: loadingItem
                    Item {
                        width: list.rowWidth
                        height: loading.implicitHeight + 2 * row.topPadding
                        LoadingView {
                            id: loading
                            y: row.topPadding
                            width: parent.width
                            label: row.text.length > 0 ? row.text : null
                        }
                    }
                }
                // The box lays its tiles out over the layout passes after it is made, its height
                // changing on the way: until a frame has shown it, its row stands as high as the
                // box last stood once shown, so that a box made again above the rows in view (the
                // list scrolled back up) does not change its height under them, which moved them
                // and had the list drop the box and make it again, without end.
                Component {
                    id: proactiveItem
                    Item {
                        id: boxRow
                        property bool held: true
                        property int framesHeld: 0
                        width: list.rowWidth
                        height: (boxRow.held && list.proactiveHeight > 0 ? list.proactiveHeight : box.height) + row.topPadding
                        // Two frames: the first may have been on its way when the box was made.
                        Connections {
                            target: boxRow.held ? boxRow.Window.window : null
                            function onFrameSwapped() {
                                boxRow.framesHeld += 1
                                if (boxRow.framesHeld < 2) {
                                    boxRow.Window.window.update()
                                    return
                                }
                                list.proactiveHeight = box.height
                                boxRow.held = false
                            }
                        }
                        ProactiveConnectorsBox {
                            id: box
                            y: row.topPadding
                            width: parent.width
                            height: box.implicitHeight
                            tiles: row.tiles
                            action: tile => root.openConnector(tile.connector.id, "")
                            onHeightChanged: {
                                if (!boxRow.held)
                                    list.proactiveHeight = box.height
                            }
                        }
                    }
                }
                Component {
                    id: connectorItem
                    ConnectorCatalogRow {
                        objectName: "connectorRow_" + row.key
                        width: list.rowWidth
                        connector: row.connector
                        status: row.status
                        connected: row.connected
                        isSelected: row.selected
                        action: () => root.openConnector(row.connector.id, "connectorRow_" + row.key)
                    }
                }
                Component {
                    id: chipItem
                    Item {
                        width: list.rowWidth
                        height: chip.implicitHeight
                        SecondaryButton {
                            id: chip
                            objectName: "connectorsCategoryChip"
                            title: row.text
                            isCompact: true
                            tint: DesignColors.asset("accent", root.scheme)
                            leadingIcon: "ic_list_filter"
                            onAction: root.categoriesPresented = true
                        }
                    }
                }
                Component {
                    id: failureItem
                    Column {
                        width: list.rowWidth
                        spacing: 12
                        SectionHeader {
                            width: parent.width
                            title: row.text
                            subtitle: row.subtitle
                            titleFont: DesignKit.font("Figtree-SemiBold", 20 * root.s)
                            subtitleFont: DesignKit.font("Figtree-Regular", 15 * root.s)
                            topPadding: 12
                        }
                        SecondaryButton {
                            objectName: "connectorsTryAgain"
                            title: DesignKit.localized("Try again")
                            onAction: root.viewModel.retryCatalog()
                        }
                    }
                }
                Component {
                    id: noMatchItem
                    Column {
                        width: list.rowWidth
                        spacing: 12
                        // Spoken each time the block comes into view.
                        Component.onCompleted: ConnectorTexts.announce(DesignKit.localized("No matching connectors"))
                        SectionHeader {
                            width: parent.width
                            title: row.text
                            subtitle: row.subtitle
                            titleFont: DesignKit.font("Figtree-SemiBold", 20 * root.s)
                            subtitleFont: DesignKit.font("Figtree-Regular", 15 * root.s)
                            topPadding: 12
                        }
                        TextButton {
                            objectName: "connectorsClearFilters"
                            title: DesignKit.localized("Clear filters")
                            font: DesignKit.font("Figtree-SemiBold", 20 * root.s)
                            isDestructive: false
                            isInline: false
                            onAction: root.clearFilters()
                        }
                    }
                }
                // The paging row: a new one per cursor, which asks for the next page once made (in
                // view, or reached by the keys). While more rows can come it is the list's last stop,
                // heard as "Loading more connectors": Shift+Tab from the sheet's first control lands
                // on the end the catalogue has, not on a row that the page it loads puts rows after.
                Component {
                    id: spinnerItem
                    MacFocusRing {
                        id: paging
                        objectName: "connectorsPagingRow"
                        // Its place in the rows when it was made: the last.
                        property int at: -1
                        width: list.rowWidth
                        height: pagingSpinner.implicitHeight
                        cornerRadius: 12
                        activeFocusOnTab: true
                        Accessible.role: Accessible.StaticText
                        Accessible.name: DesignKit.localized("Loading more connectors")
                        Accessible.focusable: true
                        onActiveFocusChanged: {
                            if (!paging.activeFocus)
                                return
                            const at = paging.at
                            // Counted once the landing itself has been (and the keyboard's holders
                            // followed).
                            Qt.callLater(() => { // qmllint disable type
                                // Still waiting from outside: the next paging row is waited at too.
                                const waiting = list.pagingKeyboardAt >= 0 && !list.pagingFromRows
                                let fromRows = false
                                for (let on = list.keyboardBefore; on !== null && !waiting; on = on.parent) {
                                    if (on === list.contentItem) {
                                        fromRows = true
                                        break
                                    }
                                }
                                list.pagingFromRows = fromRows
                                list.pagingKeyboardAt = at
                                list.pagingKeyboardMoves = FlowChrome.keyboardMovesByThePerson()
                            })
                        }
                        CircularProgressView {
                            id: pagingSpinner
                            objectName: "connectorsPagingSpinner"
                            width: parent.width
                            tintColor: DesignColors.asset("accent", root.scheme)
                            fraction: null
                            isCompact: false
                            Accessible.ignored: true
                        }
                        Component.onCompleted: {
                            paging.at = list.count - 1
                            root.viewModel.loadMore()
                        }
                        // Gone for the next cursor's paging row (the rows as many as before).
                        Component.onDestruction: {
                            if (list.pagingKeyboardAt >= 0)
                                Qt.callLater(list.keyboardToPagedRows) // qmllint disable type
                        }
                    }
                }
            }
        }
    }

    // The detail column: 16 in on every side, its content from the top-leading corner: the open
    // connector's card, else the loading view while it loads, else the empty state; "Retry
    // loading details" below after a failed load of a remembered connector.
    Component {
        id: detailColumn

        Item {
            id: detailRoot
            objectName: "connectorsDetail"
            readonly property var pane: root.viewModel ? root.viewModel.detailPane : ({})
            readonly property string shownCard: detailRoot.pane.content === "card" ? (detailRoot.pane.card?.connector?.id ?? "") : ""
            onShownCardChanged: {
                if (detailRoot.shownCard !== "")
                    root.detailShown(detailCard, detailRoot.shownCard)
            }

            Flickable {
                id: detailScroll
                anchors.fill: parent
                anchors.margins: 16
                contentWidth: width
                contentHeight: detailStack.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds

                Column {
                    id: detailStack
                    width: detailScroll.width
                    spacing: 14

                    ConnectorDetailCard {
                        id: detailCard
                        objectName: "connectorsDetailCard"
                        visible: detailRoot.pane.content === "card"
                        width: detailStack.width
                        height: visible ? implicitHeight : 0
                        card: detailRoot.pane.card ?? ({})
                        view: root
                    }

                    LoadingView {
                        objectName: "connectorsDetailLoading"
                        visible: detailRoot.pane.content === "loading"
                        width: detailStack.width
                        height: visible ? Math.max(implicitHeight, detailScroll.height * 0.5) : 0
                    }

                    MacCatalogEmptyDetail {
                        objectName: "connectorsEmptyDetail"
                        visible: detailRoot.pane.content === "empty"
                        width: detailStack.width
                        height: visible ? Math.max(implicitHeight, detailScroll.height - (retry.visible ? retry.height + 14 : 0)) : 0
                        icon: "ic_blocks"
                        title: "Choose a connector"
                        message: "Pick one from the list to see what it can do."
                    }

                    TextButton {
                        id: retry
                        objectName: "connectorsRetryDetails"
                        visible: detailRoot.pane.showsRetry === true
                        title: DesignKit.localized("Retry loading details")
                        font: DesignKit.font("Figtree-SemiBold", 20 * root.s)
                        isDestructive: false
                        isInline: false
                        onAction: root.openConnector(root.selectedId, "")
                    }
                }
            }
        }
    }

    // The category sheet: a new picker (with an empty search) each time it opens.
    Popup {
        id: categorySheet
        objectName: "connectorsCategorySheet"
        // Named for assistive technologies after the page it shows.
        SheetAccessibleName { popup: categorySheet }
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        padding: 0
        visible: root.categoriesPresented
        closePolicy: Popup.CloseOnEscape
        onClosed: root.categoriesPresented = false
        background: Rectangle {
            radius: 16
            color: DesignColors.asset("backgroundColor", root.scheme)
            border.width: 0.5
            border.color: DesignColors.asset("borderColorSubtle", root.scheme)
        }

        contentItem: Loader { // qmllint disable deferred-property-id
            active: root.categoriesPresented
            sourceComponent: ConnectorCategoryPicker {
                categories: root.uiState.categories ? root.uiState.categories : []
                selectedID: root.uiState.category ? root.uiState.category : ""
                onSelect: id => root.viewModel.category(id)
                onDismiss: root.categoriesPresented = false
            }
        }
    }

    // qmllint enable unqualified

    ErrorAlert {
        objectName: "disconnectConfirmation"
        title: DesignKit.localized("Disconnect this account?")
        text: root.accountToDisconnect ? DesignKit.localized("This removes Vorla’s connection on all your devices. You can also revoke the provider’s authorization in that account’s settings. Content already saved in a conversation remains until you delete it.") : null
        buttons: [{ title: DesignKit.localized("Disconnect"), role: "destructive" },
                  { title: DesignKit.localized("Cancel"), role: "cancel" }]
        onAction: index => {
            if (index === 0 && root.accountToDisconnect)
                root.viewModel.disconnect(root.accountToDisconnect.id)
        }
        onDismiss: root.accountToDisconnect = null
    }

    ErrorAlert {
        objectName: "browserFailedAlert"
        title: DesignKit.localized("Couldn’t open the browser")
        text: root.browserFailed ? DesignKit.localized("Try opening authorization again, or cancel and reconnect.") : null
        onDismiss: root.browserFailed = false
    }

    ErrorAlert {
        objectName: "actionFailureAlert"
        title: root.actionFailure ? root.actionFailure.title : null
        text: root.actionFailure ? root.actionFailure.message : null
        onDismiss: {
            root.viewModel.actionFailure = null
            root.viewModel.clearError()
        }
    }
}
