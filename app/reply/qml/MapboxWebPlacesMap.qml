// qmllint disable import
import QtQuick
import PlatformUI
import Vorla.WebView
// qmllint enable import
import Vorla.Reply

// The places of a result on the map service's web map, in a page the application writes (the
// first ten places as numbered markers, the selection highlighted, the appearance followed).
// The page is loaded when the view is made and again only when the token or the places change
// (its reload key); a new selection or appearance is one update script in the loaded page. A
// marker click posts its index as "placeSelected"; only an integral index reaches
// `onSelectPlace`, the action the map was made with. A link clicked in the page (the
// attribution) opens outside, through the open-URL action around the map. Nothing of the loads
// is observed or logged.
// Inputs in order: places (a places map), selectedPlaceIndex (-1: none), accessToken,
// colorScheme, onSelectPlace (a function taking an index).
Item {
    id: root

    property var places: ({})
    property int selectedPlaceIndex: -1
    property string accessToken
    property int colorScheme: Environment.Light
    property var onSelectPlace: null

    // What the view did, for tests: pages loaded and update scripts run.
    property int pageLoads: 0
    property int scriptRuns: 0

    readonly property int startIndex: root.selectedPlaceIndex < 0 ? 0 : root.selectedPlaceIndex
    readonly property alias reloadKey: coordinator.reloadKey

    function loadPage() {
        const built = ToolCardRules.mapPage(root.places, root.accessToken, root.colorScheme, root.startIndex)
        if (built.html === undefined)
            return
        page.loadHtml(built.html, built.baseUrl)
        coordinator.reloadKey = built.key
        root.pageLoads = root.pageLoads + 1
    }

    function update() {
        if (coordinator.reloadKey !== "" && coordinator.reloadKey === ToolCardRules.mapReloadKey(root.places, root.accessToken)) {
            page.runScript(ToolCardRules.mapUpdateScript(root.colorScheme, root.startIndex))
            root.scriptRuns = root.scriptRuns + 1
        } else {
            root.loadPage()
        }
    }

    objectName: "mapboxWebPlacesMap"
    Component.onCompleted: {
        coordinator.onSelectPlace = root.onSelectPlace
        root.loadPage()
    }
    Component.onDestruction: coordinator.onSelectPlace = null
    onPlacesChanged: redraw.restart()
    onSelectedPlaceIndexChanged: redraw.restart()
    onAccessTokenChanged: redraw.restart()
    onColorSchemeChanged: redraw.restart()

    // The map's state across redraws: the key of the page loaded and the action it was made with.
    QtObject {
        id: coordinator
        property string reloadKey
        property var onSelectPlace: null
    }

    // One redraw for the changes of one turn.
    Timer {
        id: redraw
        interval: 0
        onTriggered: root.update()
    }

    WebPageView {
        id: page
        objectName: "placesMapPage"
        anchors.fill: parent
        appChannel: true
        linksOpenOutside: true
        onMessageReceived: (name, body) => {
            if (name !== "placeSelected" || typeof coordinator.onSelectPlace !== "function")
                return
            const index = ToolCardRules.selectedPlaceFromMessage(body)
            if (index >= 0)
                coordinator.onSelectPlace(index)
        }
        onOutsideLinkRequested: target => ToolCardRules.openUrl(root, target)
    }
}
