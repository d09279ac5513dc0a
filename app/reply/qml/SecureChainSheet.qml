import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Reply

// The sheet that explains how a message travels privately from this device to the model:
// the headline of the chain with its glyph, the rail card of three stations and two legs, and,
// while the chain offers a retry, "Check again" and "Report a problem". Everything is read
// from `chain` at each draw; the sheet only asks for a check (`check`, once on opening and at
// each press of "Check again") and closes through `close`. 520 × 620, over the flow chrome's
// modal root with the close title "Close privacy details".
// Inputs in order: chain, modelLabel, effortLabel, brand, onCheck, reportURL, onClose.
Item {
    id: root

    property SecureChainView chain: SecureChainView {}
    property string modelLabel: "Private AI"
    property var effortLabel: null
    property var brand: null
    // A function without arguments giving the report address (a URL or text), or null.
    property var reportURL: null
    signal check()
    signal close()

    // The view's own state: the open stations and legs, and the "No email app" alert.
    property var expanded: []
    property bool showsNoMailApp: false

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property var modelIcon: ChainRules.stationIcon(root.brand)

    objectName: "secureChainSheet"
    implicitWidth: 520
    implicitHeight: 620
    width: 520
    height: 620

    // Opening asks once for a fresh check; the answer arrives as a new chain.
    Component.onCompleted: Qt.callLater(() => root.check()) // qmllint disable type

    ModalFlowScaffold {
        objectName: "secureChainScaffold"
        anchors.fill: parent
        navigation: FlowChrome.modalRoot("", DesignKit.localized("Close privacy details"), () => root.close())

        Flickable {
            id: scroller
            objectName: "secureChainScroll"
            anchors.fill: parent
            topMargin: scroller.Environment.named.macFlowHeaderInset ?? 0 // qmllint disable type
            contentWidth: width
            contentHeight: content.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollIndicator.vertical: ScrollIndicator { active: true; Accessible.ignored: true }
            // Start at the top of the content, below the header.
            onTopMarginChanged: if (scroller.contentY <= 0) scroller.contentY = -scroller.topMargin
            Component.onCompleted: scroller.contentY = -scroller.topMargin

            Column {
                id: content
                objectName: "secureChainContent"
                width: scroller.width
                padding: 16
                spacing: 16

                // The header, read as one element.
                Row {
                    objectName: "secureChainHeader"
                    width: parent.width - 32
                    spacing: 12
                    Accessible.role: Accessible.StaticText
                    Accessible.name: DesignKit.sentences([title.text, message.text])

                    Rectangle {
                        objectName: "secureChainGlyphCircle"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 24 * root.s + 24
                        height: width
                        radius: width / 2
                        color: ChainRules.color({ asset: root.chain.statusTint.asset, opacity: 0.12 * root.chain.statusTint.opacity }, root.scheme) // qmllint disable type
                        Accessible.ignored: true

                        SecureChainGlyph {
                            anchors.centerIn: parent
                            status: root.chain.status
                            size: 24 * root.s
                        }
                    }

                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 24 * root.s - 36
                        spacing: 4

                        Text {
                            id: title
                            objectName: "secureChainTitle"
                            width: parent.width
                            text: root.chain.headlineTitle
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: DesignKit.font("Figtree-Bold", 17 * root.s)
                            color: DesignColors.asset("primaryTextColor", root.scheme)
                            Accessible.ignored: true
                        }
                        Text {
                            id: message
                            objectName: "secureChainMessage"
                            width: parent.width
                            text: root.chain.headlineMessage
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: DesignKit.font("Figtree-Regular", 15 * root.s)
                            color: DesignColors.asset("secondaryTextColor", root.scheme)
                            Accessible.ignored: true
                        }
                    }
                }

                // The rail card.
                Rectangle {
                    objectName: "secureChainCard"
                    width: parent.width - 32
                    height: rows.implicitHeight
                    radius: 16
                    color: DesignColors.asset("foregroundColor", root.scheme)
                    clip: true
                    border.color: Qt.rgba(0, 0, 0, 0.08)
                    border.width: 0.5

                    Column {
                        id: rows
                        width: parent.width
                        padding: 14
                        spacing: 0

                        ChainNode {
                            objectName: "chainDevice"
                            width: rows.width - 28
                            icon: "ic_laptop"
                            title: DesignKit.localized("This computer")
                            subtitle: DesignKit.localized("Encrypts your message")
                            detail: DesignKit.localized("Encrypts your message so only your host can open it. Vorla’s servers carry it but can’t read it.")
                            isExpanded: root.expanded.indexOf("device") >= 0
                            onToggle: root.expanded = ChainRules.toggled(root.expanded, "device")
                        }
                        ChainLink {
                            objectName: "chainHostLink"
                            width: rows.width - 28
                            rail: root.chain.hostRail
                            leg: 0
                            status: root.chain.hostLinkStatus
                            statusTint: ChainRules.color(root.chain.hostLinkTint, root.scheme)
                            detail: DesignKit.localized("This device checks the host’s hardware proof, and that Vorla’s signed list approves the release it runs. The lock turns teal only when both pass.")
                            facts: root.chain.hostFacts
                            isExpanded: root.expanded.indexOf("host-link") >= 0
                            onToggle: root.expanded = ChainRules.toggled(root.expanded, "host-link")
                        }
                        ChainNode {
                            objectName: "chainHost"
                            width: rows.width - 28
                            icon: "ic_server"
                            title: DesignKit.localized("Your family host")
                            subtitle: DesignKit.localized("Approved Vorla release, in secure hardware")
                            detail: DesignKit.localized("Runs an approved Vorla release inside secure hardware, where your family’s keys live.")
                            isExpanded: root.expanded.indexOf("host") >= 0
                            onToggle: root.expanded = ChainRules.toggled(root.expanded, "host")
                        }
                        ChainLink {
                            objectName: "chainInferenceLink"
                            width: rows.width - 28
                            rail: root.chain.inferenceRail
                            leg: 1
                            status: root.chain.inferenceLinkStatus
                            statusTint: ChainRules.color(root.chain.inferenceLinkTint, root.scheme)
                            detail: root.chain.inferenceLinkDetail
                            facts: root.chain.inferenceFacts
                            isExpanded: root.expanded.indexOf("inference-link") >= 0
                            onToggle: root.expanded = ChainRules.toggled(root.expanded, "inference-link")
                        }
                        ChainNode {
                            objectName: "chainInference"
                            width: rows.width - 28
                            icon: root.modelIcon.icon
                            isLogo: root.modelIcon.isLogo
                            title: root.modelLabel
                            effort: root.effortLabel
                            subtitle: DesignKit.localized("On Tinfoil, in secure hardware")
                            detail: DesignKit.localized("Tinfoil runs the model inside secure hardware. Your request stays encrypted until it’s inside.")
                            isExpanded: root.expanded.indexOf("inference") >= 0
                            onToggle: root.expanded = ChainRules.toggled(root.expanded, "inference")
                        }
                    }
                }

                // Only while the chain offers a retry.
                Column {
                    objectName: "secureChainActions"
                    visible: root.chain.offersRetry
                    width: parent.width - 32
                    spacing: 8

                    ProminentButton {
                        objectName: "secureChainCheckAgain"
                        anchors.horizontalCenter: parent.horizontalCenter
                        title: DesignKit.localized("Check again")
                        icon: "ic_refresh_cw"
                        isLoading: root.chain.checking
                        capsWidth: true
                        onAction: root.check()
                    }
                    TextButton {
                        objectName: "secureChainReport"
                        anchors.horizontalCenter: parent.horizontalCenter
                        title: DesignKit.localized("Report a problem")
                        font: DesignKit.font("Figtree-SemiBold", 17 * root.s)
                        Accessible.description: DesignKit.localized("Opens an email to Vorla support with details of this check")
                        onAction: root.showsNoMailApp = !ChainReport.reportProblem(root.reportURL ? root.reportURL() : null) // qmllint disable type
                    }
                }
            }
        }
    }

    // "No email app is set up", with the address to write to instead: a dialog named by its title
    // and described by its message, the keyboard on "Copy address" as it opens.
    T.Popup {
        id: alert
        objectName: "noMailAppAlert"
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        visible: root.showsNoMailApp
        closePolicy: T.Popup.CloseOnEscape
        width: 300
        padding: 20
        implicitHeight: alertColumn.implicitHeight + 40
        onClosed: root.showsNoMailApp = false

        DialogSemantics {
            popup: alert
            title: noMailAppTitle.text // qmllint disable unqualified
            message: noMailAppMessage.text // qmllint disable unqualified
            firstControl: noMailAppCopy // qmllint disable unqualified
        }

        T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.3) }
        background: Rectangle {
            radius: 14
            color: DesignColors.asset("foregroundColor", root.scheme)
            border.color: DesignColors.asset("borderColorSubtle", root.scheme)
            border.width: 0.5
        }

        contentItem: Column { // qmllint disable deferred-property-id
            id: alertColumn
            spacing: 12

            Text {
                id: noMailAppTitle
                objectName: "noMailAppTitle"
                width: parent.width
                text: DesignKit.localized("No email app is set up")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: DesignKit.font("Figtree-Bold", 17)
                color: DesignColors.asset("primaryTextColor", root.scheme)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                id: noMailAppMessage
                objectName: "noMailAppMessage"
                width: parent.width
                text: DesignKit.localized("Write to ") + ChainReport.supportAddress + "."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: DesignKit.font("Figtree-Regular", 15)
                color: DesignColors.asset("secondaryTextColor", root.scheme)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            ProminentButton {
                id: noMailAppCopy
                objectName: "noMailAppCopy"
                width: parent.width
                title: DesignKit.localized("Copy address")
                onAction: {
                    ChainReport.copyAddress()
                    root.showsNoMailApp = false
                }
            }
            SecondaryButton {
                objectName: "noMailAppOK"
                width: parent.width
                title: DesignKit.localized("OK")
                onAction: root.showsNoMailApp = false
            }
        }
    }
}
