import QtQuick
import QtQuick.Controls
import Vorla.Shell
import Vorla.DesignKit

// A linked agent's detail: a card (at most 640 wide) with the heading (its status "Saving…"
// while busy, else "Linked"), what the agent can do, the Personal and, in a family, Family
// toggles, and "Unlink". A toggle is on when the link reaches its space and disabled while the
// view is disabled or the link cannot turn that space off.
// Inputs in order: link (a row of the agents state), showsFamily, isBusy, isDisabled,
// setSpace (space name, new value), unlink.
ScrollView {
    id: root
    objectName: "agentLinkDetail"

    property var link: ({})
    property bool showsFamily: false
    property bool isBusy: false
    property bool isDisabled: false
    property var setSpace: null
    property var unlink: null

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property string title: root.link && root.link.title ? root.link.title : qsTr("An agent")

    contentWidth: availableWidth
    ScrollBar.vertical.policy: ScrollBar.AlwaysOn

    Item {
        width: root.availableWidth
        implicitHeight: card.height + 32

        AgentsCard {
            id: card
            x: (parent.width - width) / 2
            y: 16
            width: Math.min(640, parent.width - 32)
            height: stack.implicitHeight + 32

            Item {
                width: card.width
                height: stack.implicitHeight + 32

                Column {
                    id: stack
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 14

                    AgentDetailHeading {
                        width: parent.width
                        icon: root.link ? root.link.iconName : ""
                        name: root.title
                        status: Text {
                            objectName: "agentLinkDetailStatus"
                            textFormat: Text.PlainText
                            text: root.isBusy ? qsTr("Saving…") : qsTr("Linked") // qmllint disable unqualified
                            font: DesignKit.font("Figtree-Bold", 15 * root.s) // qmllint disable unqualified
                            color: DesignColors.asset("accent", root.scheme) // qmllint disable unqualified
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }

                    Text {
                        width: parent.width
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        text: qsTr("It can read and change the notes you choose. Its conversations are in your chats.")
                        font: DesignKit.font("Figtree-Regular", 15 * root.s)
                        color: DesignColors.asset("secondaryTextColor", root.scheme)
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    Column {
                        x: -14
                        width: parent.width + 28
                        spacing: 12

                        VorlaToggle {
                            objectName: "agentLinkDetailPersonal"
                            width: parent.width
                            title: qsTr("Personal")
                            subtitle: qsTr("Your own notes")
                            isOn: root.link ? root.link.personal === true : false
                            isDisabled: root.isDisabled || !(root.link && root.link.canTurnOffPersonal)
                            onToggled: value => {
                                if (typeof root.setSpace === "function") root.setSpace("PERSONAL", value) // qmllint disable type
                            }
                        }
                        VorlaToggle {
                            objectName: "agentLinkDetailFamily"
                            visible: root.showsFamily
                            width: parent.width
                            title: qsTr("Family")
                            subtitle: qsTr("Notes your family shares")
                            isOn: root.link ? root.link.family === true : false
                            isDisabled: root.isDisabled || !(root.link && root.link.canTurnOffFamily)
                            onToggled: value => {
                                if (typeof root.setSpace === "function") root.setSpace("FAMILY", value) // qmllint disable type
                            }
                        }
                    }

                    ProminentButton {
                        objectName: "agentLinkDetailUnlink"
                        width: parent.width
                        title: qsTr("Unlink")
                        isDestructive: true
                        isDisabled: root.isDisabled
                        capsWidth: true
                        Accessible.name: qsTr("Unlink %1").arg(root.title)
                        onAction: {
                            if (typeof root.unlink === "function") root.unlink() // qmllint disable type
                        }
                    }
                }
            }
        }
    }
}
