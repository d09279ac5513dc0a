import QtQuick
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import LumarUI
import Vorla.Agents

// An available agent's setup column, as a card 16 in from the column's edges: the heading
// (its logo, its name, "How to connect it"), the embedded setup page (a page of its own per
// address; left out when the address is not valid), a divider, then the link "Open these
// steps in your browser" (left out likewise) and "Enter code", which starts linking by code.
// Chosen from the keys, the steps take the keyboard (`takeKeyboard`): the page of steps once it has
// loaded (a reader hears its document, named by its title, and the steps in it), else its first
// control (no page, a page that could not load or that takes over two seconds), unless the person
// moves the keyboard meanwhile.
// Inputs: agent (an entry of the agents state's `available`), linking (the agent-link view
// model, observed).
Item {
    id: root
    objectName: "agentSetupView"

    property var agent: ({})
    property var linking: null

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property string pageUrl: root.agent && root.agent.setupPageUrl ? root.agent.setupPageUrl : ""
    readonly property string browserUrl: root.agent && root.agent.setupUrl ? root.agent.setupUrl : ""

    // The item that held the keyboard as the steps were chosen, while they wait for their page (two
    // seconds at most).
    property Item keyboardWaitsOn: null

    AgentSetupPolicy {
        id: browser
    }

    function takeKeyboard() {
        const page = pages.count > 0 ? pages.itemAt(0) as AgentSetupPage : null
        if (page !== null && page.phase === "loading" && !page.cannotStart) {
            root.keyboardWaitsOn = root.Window.activeFocusItem
            pageWait.restart()
            return
        }
        root.giveKeyboard()
    }

    function giveKeyboard() {
        root.keyboardWaitsOn = null
        pageWait.stop()
        FlowChrome.focusFirstStopIn(root)
    }

    // The page has loaded, or could not: the steps take the keyboard, where it still rests.
    function pageSettled() {
        if (root.keyboardWaitsOn === null)
            return
        if (root.Window.activeFocusItem === root.keyboardWaitsOn)
            Qt.callLater(() => root.giveKeyboard()) // qmllint disable type
        else
            root.keyboardWaitsOn = null
    }

    Timer {
        id: pageWait
        interval: 2000
        onTriggered: root.pageSettled()
    }

    AgentsCard {
        id: card
        x: 16
        y: 16
        width: root.width - 32
        height: root.height - 32

        Item {
            width: card.width
            height: card.height

            AgentDetailHeading {
                id: heading
                x: 16
                y: 16
                width: parent.width - 32
                icon: root.agent && root.agent.icon ? root.agent.icon : "ic_bot"
                name: root.agent && root.agent.name ? root.agent.name : ""
                status: Text {
                    textFormat: Text.PlainText
                    text: qsTr("How to connect it")
                    font: DesignKit.font("Figtree-Regular", 15 * root.s) // qmllint disable unqualified
                    color: DesignColors.asset("secondaryTextColor", root.scheme) // qmllint disable unqualified
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
            }

            // One page per address: another address makes a new one.
            Repeater {
                id: pages
                model: browser.isValidAddress(root.pageUrl) ? [root.pageUrl] : []
                delegate: AgentSetupPage {
                    required property string modelData
                    onPhaseChanged: root.pageSettled() // qmllint disable unqualified
                    y: heading.y + heading.height // qmllint disable unqualified
                    width: card.width // qmllint disable unqualified
                    height: Math.max(0, divider.y - y) // qmllint disable unqualified
                    url: modelData
                    accessibleName: root.agent && root.agent.name ? root.agent.name : "" // qmllint disable unqualified
                }
            }

            Rectangle {
                id: divider
                y: footer.y - 1
                width: parent.width
                height: 1
                color: DesignColors.asset("borderColorSubtle", root.scheme)
            }

            Column {
                id: footer
                x: 16
                y: parent.height - height - 16
                width: parent.width - 32
                spacing: 12
                topPadding: 16

                // A link that takes the keyboard and the pointer, read as a link.
                TextLink {
                    id: browserLink
                    objectName: "agentSetupBrowserLink"
                    visible: browser.isValidAddress(root.browserUrl)
                    anchors.horizontalCenter: parent.horizontalCenter
                    implicitWidth: linkRow.implicitWidth
                    implicitHeight: linkRow.implicitHeight
                    width: implicitWidth
                    height: implicitHeight
                    Accessible.name: linkText.text
                    onActivated: browser.leave(root.browserUrl)

                    Row {
                        id: linkRow
                        spacing: 6
                        Image {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 16 * root.s
                            height: 16 * root.s
                            sourceSize: Qt.size(16 * root.s, 16 * root.s) // qmllint disable type
                            source: Lumar.templateIcon(AppTheme.theme.iconSource("ic_globe"), DesignColors.asset("accent", root.scheme))
                            Accessible.ignored: true
                        }
                        Text {
                            id: linkText
                            textFormat: Text.PlainText
                            text: qsTr("Open these steps in your browser")
                            font: DesignKit.font("Figtree-Regular", 15 * root.s)
                            color: DesignColors.asset("accent", root.scheme)
                            Accessible.ignored: true
                        }
                    }
                }
                Column {
                    width: parent.width
                    spacing: 4

                    ProminentButton {
                        objectName: "agentSetupEnterCode"
                        width: parent.width
                        title: qsTr("Enter code")
                        capsWidth: true
                        onAction: root.linking.startLinking()
                    }
                }
            }
        }
    }
}
