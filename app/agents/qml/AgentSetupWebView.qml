import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.WebView
import Vorla.Agents

// The setup page's web view: `url` loaded once per attempt (a change of anything else never
// loads again), navigations kept to that page (AgentSetupPolicy: a clicked link elsewhere goes
// to the browser, every other one is dropped), and its load events: `onFinish` when the page
// has loaded, `onFail` when it could not (unreachable, 60 s without an end, a main-frame status
// of 400 or more, a refused redirect). Where the web engine cannot start here, `startProblem`
// says why (the page shows it in its place) and no load event comes.
// A screen reader finds the page in a group named `accessibleName`.
// Inputs: url, attempt, onFinish, onFail, accessibleName.
Item {
    id: root

    readonly property string startProblem: page.startProblem

    property url url
    property string accessibleName
    property int attempt: 0
    property var loadedAttempt: null

    // Functions without arguments, called on the page's load events.
    property var onFinish: null
    property var onFail: null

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
        accessibleName: root.accessibleName
        accessibleDescription: qsTr("How to connect it")
        problemColor: DesignColors.asset("secondaryTextColor", Environment.colorScheme)
        navigationPolicy: (target, type, mainFrame) => policy.allows(target, type, mainFrame)
        onLoadFinished: {
            if (typeof root.onFinish === "function") root.onFinish() // qmllint disable type
        }
        onLoadFailed: {
            if (typeof root.onFail === "function") root.onFail() // qmllint disable type
        }
        onHttpError: {
            if (typeof root.onFail === "function") root.onFail() // qmllint disable type
        }
    }
}
