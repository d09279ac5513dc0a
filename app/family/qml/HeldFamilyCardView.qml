import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Family

// The card about held family access. Nothing at all without a `card` in `state`. Otherwise, 12
// apart: the "Shared chats" section header (Figtree SemiBold 20 × s, subtitle font Figtree
// Regular 15 × s, top padding 12) and the card on the control glass (radius 16, padded 14, the
// full width): the card's message (Figtree Regular 15 × s, "primaryTextColor"), the error line
// when there is one (Figtree Regular 13 × s, "secondaryTextColor") and the card's text buttons
// (Figtree SemiBold 20 × s) 14 apart, all disabled while `isWorking`. Each button calls its
// handler once.
// Inputs in order: state, onCancelRequest, onAskAgain, onLeaveFamily.
Item {
    id: root
    objectName: "heldFamilyCardView"

    property var state: ({})
    signal cancelRequest()
    signal askAgain()
    signal leaveFamily()

    readonly property real s: MacTextSize.scale
    readonly property bool hasCard: root.state.card !== null && root.state.card !== undefined
    readonly property bool isWorking: root.state.isWorking === true
    readonly property bool hasError: root.state.errorMessage !== null && root.state.errorMessage !== undefined
    readonly property var content: HeldFamily.content(root.hasCard ? root.state.card : "")

    visible: root.hasCard
    width: parent ? parent.width : implicitWidth
    implicitWidth: 300
    implicitHeight: root.hasCard ? stack.implicitHeight : 0

    Column {
        id: stack
        width: root.width
        spacing: 12
        visible: root.hasCard

        SectionHeader {
            objectName: "heldFamilyHeader"
            width: stack.width
            title: qsTr("Shared chats")
            titleFont: DesignKit.font("Figtree-SemiBold", 20 * root.s)
            subtitleFont: DesignKit.font("Figtree-Regular", 15 * root.s)
            topPadding: 12
        }

        Item {
            objectName: "heldFamilyCard"
            width: stack.width
            height: card.implicitHeight + 28

            ControlGlassSurface {
                anchors.fill: parent
                radius: 16
                enabled: false
            }

            Column {
                id: card
                x: 14
                y: 14
                width: parent.width - 28
                spacing: 12

                Text {
                    objectName: "heldFamilyMessage"
                    width: card.width
                    text: root.content.message
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: DesignKit.font("Figtree-Regular", 15 * root.s)
                    color: DesignColors.asset("primaryTextColor", Environment.colorScheme)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                Text {
                    objectName: "heldFamilyError"
                    visible: root.hasError
                    width: card.width
                    text: root.hasError ? root.state.errorMessage : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: DesignKit.font("Figtree-Regular", 13 * root.s)
                    color: DesignColors.asset("secondaryTextColor", Environment.colorScheme)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                Row {
                    spacing: 14
                    // qmllint disable unqualified
                    Repeater {
                        model: root.content.buttons
                        TextButton {
                            required property var modelData
                            objectName: "heldFamilyButton"
                            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                            title: modelData.title
                            font: DesignKit.font("Figtree-SemiBold", 20 * root.s)
                            keepsKeyboard: true
                            isDisabled: root.isWorking
                            onAction: {
                                if (modelData.handler === "cancelRequest")
                                    root.cancelRequest()
                                else if (modelData.handler === "askAgain")
                                    root.askAgain()
                                else if (modelData.handler === "leaveFamily")
                                    root.leaveFamily()
                            }
                        }
                    }
                    // qmllint enable unqualified
                }
            }
        }
    }
}
