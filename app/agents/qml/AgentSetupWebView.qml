import QtQuick
import Vorla.WebView
import Vorla.Agents

// The setup page's web view: `url` loaded once per attempt (a change of anything else never
// loads again), navigations kept to that page (AgentSetupPolicy: a clicked link elsewhere goes
// to the browser, every other one is dropped), and its load events: `finished` when the page
// has loaded, `failed` when it could not (unreachable, 60 s without an end, a main-frame status
// of 400 or more, a refused redirect).
// Inputs: url, attempt; signals finished, failed.
Item {
    id: root

    property url url
    property int attempt: 0
    property var loadedAttempt: null

    signal finished()
    signal failed()

    Component.onCompleted: {
        if (root.loadedAttempt !== root.attempt) {
            root.loadedAttempt = root.attempt
            page.load(root.url)
        }
    }
    onAttemptChanged: {
        if (root.loadedAttempt !== null && root.loadedAttempt !== root.attempt) {
            root.loadedAttempt = root.attempt
            page.load(root.url)
        }
    }

    AgentSetupPolicy {
        id: policy
        objectName: "agentSetupPolicy"
        pageUrl: root.url
    }

    WebPageView {
        id: page
        objectName: "agentSetupWebPage"
        anchors.fill: parent
        timeLimit: 60000
        navigationPolicy: (target, type, mainFrame) => policy.allows(target, type, mainFrame)
        onLoadFinished: root.finished()
        onLoadFailed: root.failed()
        onHttpError: root.failed()
    }
}
