import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Reply

// A leg of the secure-chain rail: its rail piece (44 wide, at least 64 high), then the status
// (Figtree SemiBold 12·s in `statusTint`, cross-fading when it changes) with the info toggle,
// and while open the detail and, when known, the release facts.
// Inputs in order: rail, leg, status, statusTint, detail, facts, isExpanded, onToggle.
Row {
    id: root

    property int rail: 3
    property int leg: 0
    property string status
    property color statusTint: "transparent"
    property string detail
    // {facts, links} of the release, or null.
    property var facts: null
    property bool isExpanded: false
    signal toggle()

    readonly property real s: MacTextSize.scale
    // Set once the row is made: details open from the start show at once.
    property bool settled: false
    Component.onCompleted: root.settled = true

    objectName: "chainLink"
    spacing: 12

    ChainRailView {
        objectName: "chainLinkRail"
        width: 44
        height: Math.max(64, column.implicitHeight + 16)
        rail: root.rail
        leg: root.leg
    }

    Column {
        id: column
        objectName: "chainLinkColumn"
        width: root.width > 0 ? root.width - 56 : implicitWidth
        topPadding: 8
        bottomPadding: 8
        spacing: 4
        anchors.verticalCenter: parent.verticalCenter

        Row {
            spacing: 4

            Text {
                id: statusText
                objectName: "chainLinkStatus"
                anchors.verticalCenter: parent.verticalCenter
                text: root.status
                textFormat: Text.PlainText
                font: DesignKit.font("Figtree-SemiBold", 12 * root.s)
                color: root.statusTint

                // A new status cross-fades in.
                onTextChanged: if (root.settled) statusFade.restart()
                NumberAnimation { id: statusFade; target: statusText; property: "opacity"; from: 0; to: 1; duration: 200 }
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            ChainInfoButton {
                objectName: "chainLinkInfo"
                anchors.verticalCenter: parent.verticalCenter
                isExpanded: root.isExpanded
                topic: root.status
                onToggle: root.toggle()
            }
        }

        Loader {
            objectName: "chainLinkDetailLoader"
            width: parent.width
            active: root.isExpanded
            visible: active
            sourceComponent: Column {
                width: column.width // qmllint disable unqualified
                spacing: 4

                ChainDetail {
                    objectName: "chainLinkDetail"
                    animatesIn: root.settled // qmllint disable unqualified
                    width: parent.width
                    text: root.detail // qmllint disable unqualified
                }

                Loader {
                    width: parent.width
                    active: root.facts !== null && root.facts !== undefined // qmllint disable unqualified
                    visible: active
                    sourceComponent: ChainReleaseFacts {
                        width: column.width // qmllint disable unqualified
                        facts: root.facts.facts // qmllint disable unqualified
                        links: root.facts.links // qmllint disable unqualified
                    }
                }
            }
        }
    }
}
