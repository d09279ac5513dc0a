import QtQuick
import QtWebEngine
import Vorla.WebView

// A locked-down web page: its own off-the-record profile (cookies, cache and site storage live
// only as long as the view), requests only over "http" and "https" (WebSchemeGuard refuses
// every other scheme, "file:" included), a transparent background until the page paints, and
// every navigation put to `navigationPolicy` (target address as text, a WebNavigation value,
// whether it is the main frame's; true lets it go, no policy lets everything go).
// Load events: `loadFinished` when the main frame's page has loaded; `httpError` with the
// status when the main frame's answer is 400 or more; `loadFailed` for any other failure of
// the main frame (unreachable, cut off, a refused redirect, or no answer within `timeLimit`
// milliseconds of `load`, or `load` itself refused). Any other refused navigation leaves the
// page shown as it was: its own abort is no event.
// A page can also be given as text with a base address (`loadHtml`), a script run in it without
// waiting for its answer (`runScript`), and, with `appChannel` set before the view is complete,
// the page reaches the application through one channel: its `window.postAppMessage(name, body)`
// arrives as `messageReceived` (name as text, body as the page's value). With `linksOpenOutside`,
// a clicked link or a new window of "http" or "https" is never followed in the view: it comes out
// as `outsideLinkRequested` (the target as text); of any other scheme it is dropped.
// Where the web engine cannot start in this program (WebEngineStart.problem, as for the root
// user with the engine's sandbox on), no engine is made, since the engine would end the program:
// the view shows the reason in its place ("webPageStartProblem", in `problemColor`), its loads
// do nothing and it sends no event.
// For assistive technologies the page lies where the view does (in the dialog or sheet around
// it), in a group named `accessibleName` (and described by `accessibleDescription`) when given:
// the engine's own view tells no place of its own but the window.
// Inputs: navigationPolicy, timeLimit, appChannel, linksOpenOutside, problemColor, accessibleName,
// accessibleDescription; load(address) starts a load.
Item {
    id: root

    property var navigationPolicy: null
    property int timeLimit: 60000
    // Why the page cannot be shown here; empty where it can.
    readonly property string startProblem: WebEngineStart.problem
    property color problemColor: "#71717A"
    // The engine's view and its scheme guard while there is one (set by the engine's part).
    property WebEngineView webView: null
    property WebSchemeGuard webGuard: null
    readonly property url url: root.webView ? root.webView.url : ""
    readonly property bool loading: root.webView ? root.webView.loading : false
    // Targets of refused navigations whose abort is not the page's failure.
    property var refusedTargets: []
    // The page given as text that is being loaded: its own navigation is let through.
    property bool htmlPending: false
    property bool appChannel: false
    property bool linksOpenOutside: false
    property string accessibleName
    property string accessibleDescription
    // A load asked for before the engine's view was made, made as soon as it is.
    property var pendingLoad: null

    signal loadFinished()
    signal loadFailed()
    signal httpError(int status)
    signal messageReceived(string name, var body)
    signal outsideLinkRequested(string target)

    // Loads `address` (again, when it is the address shown).
    function load(address: url) {
        const engine = root.webView
        if (!engine) {
            root.pendingLoad = root.startProblem === "" ? (() => root.load(address)) : null
            return
        }
        root.refusedTargets = []
        limit.restart()
        if (engine.url === address)
            engine.reload()
        else
            engine.url = address
    }

    // Loads the page `html` as if it came from `baseUrl` (its relative addresses and origin).
    function loadHtml(html: string, baseUrl: url) {
        const engine = root.webView
        if (!engine) {
            root.pendingLoad = root.startProblem === "" ? (() => root.loadHtml(html, baseUrl)) : null
            return
        }
        root.refusedTargets = []
        root.htmlPending = true
        root.webGuard.expectPageText()
        limit.restart()
        engine.loadHtml(html, baseUrl)
    }

    // Runs `script` in the page; its answer is not awaited.
    function runScript(script: string) {
        if (root.webView)
            root.webView.runJavaScript(script)
    }

    Text {
        objectName: "webPageStartProblem"
        anchors.fill: parent
        anchors.margins: 16
        visible: root.startProblem !== ""
        text: root.startProblem
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: root.problemColor
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    // Made only where the engine can start: the profile starts it.
    Loader {
        id: engineLoader
        anchors.fill: parent
        active: root.startProblem === ""
        sourceComponent: pageEngine
        onLoaded: {
            const pending = root.pendingLoad
            root.pendingLoad = null
            if (typeof pending === "function")
                pending()
        }
    }

    Timer {
        id: limit
        objectName: "webPageTimeLimit"
        interval: root.timeLimit
        onTriggered: {
            if (root.webView)
                root.webView.stop()
            root.loadFailed()
        }
    }

    Component {
        id: pageEngine
        Item {
            // The engine's view names its holder as its place in the accessible tree: the first
            // item up from it that has an accessible side, else the window itself.
            objectName: "webPageAccessiblePlace"
            Accessible.role: Accessible.Grouping
            Accessible.name: root.accessibleName // qmllint disable unqualified
            Accessible.description: root.accessibleDescription // qmllint disable unqualified
            Component.onCompleted: {
                root.webGuard = guard // qmllint disable unqualified
                root.webView = engine // qmllint disable unqualified
            }
            Component.onDestruction: {
                root.webView = null // qmllint disable unqualified
                root.webGuard = null // qmllint disable unqualified
            }

            WebPageChannel {
                view: root.appChannel ? engine : null // qmllint disable unqualified
                onMessageReceived: (name, body) => root.messageReceived(name, body)
            }

            WebEngineProfile {
                id: profile
                offTheRecord: true
                httpCacheType: WebEngineProfile.MemoryHttpCache
                persistentCookiesPolicy: WebEngineProfile.NoPersistentCookies
            }

            WebSchemeGuard {
                id: guard
                profile: profile
            }

            WebEngineView {
                id: engine
                objectName: "webPageEngine"
                anchors.fill: parent
                profile: profile
                backgroundColor: "transparent"
                settings.localContentCanAccessFileUrls: false
                settings.localContentCanAccessRemoteUrls: false
                settings.pluginsEnabled: false
                onNewWindowRequested: request => {
                    if (root.linksOpenOutside && guard.allows(request.requestedUrl))
                        root.outsideLinkRequested(request.requestedUrl.toString())
                }

                onNavigationRequested: request => {
                    const type = guard.navigationType(request.navigationType)
                    const target = request.url.toString()
                    if (root.htmlPending && request.isMainFrame && target.startsWith("data:")) {
                        root.htmlPending = false
                        return
                    }
                    if (root.linksOpenOutside && type === WebNavigation.LinkClicked) {
                        request.action = WebEngineNavigationRequest.IgnoreRequest
                        if (guard.allows(request.url))
                            root.outsideLinkRequested(target)
                        return
                    }
                    const allowed = guard.allows(request.url)
                                    && (typeof root.navigationPolicy !== "function" || root.navigationPolicy(target, type, request.isMainFrame)) // qmllint disable type
                    if (allowed)
                        return
                    request.action = WebEngineNavigationRequest.IgnoreRequest
                    if (type !== WebNavigation.Redirect && type !== WebNavigation.Typed)
                        root.refusedTargets = root.refusedTargets.concat([target])
                }

                onLoadingChanged: request => {
                    const target = request.url.toString()
                    if (request.status === WebEngineView.LoadStartedStatus)
                        return
                    if (root.refusedTargets.indexOf(target) >= 0) {
                        if (request.status !== WebEngineView.LoadStartedStatus)
                            root.refusedTargets = root.refusedTargets.filter(t => t !== target)
                        return
                    }
                    limit.stop()
                    if (request.status === WebEngineView.LoadSucceededStatus)
                        root.loadFinished()
                    else if (request.errorDomain === WebEngineLoadingInfo.HttpStatusCodeDomain && request.errorCode >= 400)
                        root.httpError(request.errorCode)
                    else
                        root.loadFailed()
                }
            }
        }
    }
}
