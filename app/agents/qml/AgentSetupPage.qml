import QtQuick
import Vorla.DesignKit

// The embedded setup page: the web view (opaque only once loaded) under the loading view or,
// after a failure, "Vorla couldn’t load these steps." with "Try again", which shows the loading
// view and loads the next attempt. The last event wins: a failure after the page loaded hides
// it, a finished load after a failure shows it. The phase and the attempt start afresh with
// each page (the caller makes a new one for another address). Where the web engine cannot start
// here, the web view shows why in the page's place, without the loading or failure view.
// A screen reader finds the steps in a group named `accessibleName` (the agent's name).
// Inputs: url, accessibleName.
Item {
    id: root
    objectName: "agentSetupPage"

    property url url
    property string accessibleName
    // "loading", "loaded" or "failed".
    property string phase: "loading"
    property int attempt: 0
    // The web view cannot start its engine here: it shows why instead of the steps.
    readonly property bool cannotStart: {
        const page = web.item as AgentSetupWebView
        return page !== null && page.startProblem !== ""
    }

    // Made from its file when the page is: the web engine's module is loaded only where a
    // page is shown.
    Loader {
        id: web
        objectName: "agentSetupWebView"
        anchors.fill: parent
        opacity: root.phase === "loaded" || root.cannotStart ? 1 : 0
        Component.onCompleted: web.setSource("AgentSetupWebView.qml", {
            url: root.url,
            accessibleName: Qt.binding(() => root.accessibleName),
            attempt: root.attempt,
            onFinish: () => root.phase = "loaded",
            onFail: () => root.phase = "failed"
        })
    }
    Binding {
        target: web.item
        property: "attempt"
        value: root.attempt
        when: web.item !== null
    }

    LoadingView {
        objectName: "agentSetupLoading"
        anchors.centerIn: parent
        visible: root.phase === "loading" && !root.cannotStart
    }

    ErrorRefreshView {
        objectName: "agentSetupFailed"
        anchors.fill: parent
        visible: root.phase === "failed" && !root.cannotStart
        message: qsTr("Vorla couldn’t load these steps.")
        tryAgainTitle: qsTr("Try again")
        onTryAgainAction: {
            root.phase = "loading"
            root.attempt = root.attempt + 1
        }
    }
}
