import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Mascot
import Vorla.Chat

// A stopped or failed reply's row: the mascot's rest spot (56 × 44) when it rests beside a
// text-less reply, then, 8 apart, the card on glass of radius 22 in the first arrangement that
// fits: wide (the sentence on one line filling the width, the buttons at their size; 12 and 4
// at the sides, at least 44 tall) or narrow (the sentence wrapped, 12 above and 8 at the
// trailing side, then the buttons on a line of their own at the trailing side, at least 44
// tall, or a 12-point space when there are none). The buttons: "Try Again" when offered, then
// "Report a problem" (or "Reported" once reported), Figtree Bold 15 × s, 8 apart.
// Inputs in order: recovery ({kind, text, offersRetry, isFailure}), showsDock, showsRetry,
// showsReport, isReported; signals retry, reportProblem.
Item {
    id: root

    property var recovery: null
    property bool showsDock: false
    property bool showsRetry: false
    property bool showsReport: false
    property bool isReported: false
    signal retry()
    signal reportProblem()

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property bool hasButtons: root.showsRetry || root.showsReport
    readonly property real cardWidth: root.width - (root.showsDock ? 56 + 8 : 0)
    readonly property bool isWide: 12 + sentence.implicitWidth + (root.hasButtons ? 8 + buttons.implicitWidth : 0) + 4 <= root.cardWidth

    objectName: "failureRow"
    implicitHeight: Math.max(root.showsDock ? 44 : 0, card.height)
    height: implicitHeight

    ChatQuibDock {
        objectName: "failureDock"
        visible: root.showsDock
        anchors.verticalCenter: parent.verticalCenter
    }

    Item {
        id: card
        objectName: "failureCard"
        x: root.showsDock ? 56 + 8 : 0
        width: root.cardWidth
        height: root.isWide ? Math.max(44, sentence.height, buttons.height)
                            : 12 + sentence.height + (root.hasButtons ? Math.max(44, buttons.height) : 12)
        // A container of the sentence and the buttons, named by the sentence: a nameless group
        // is told as a bare panel as the card comes.
        Accessible.role: Accessible.Grouping
        Accessible.name: root.recovery ? String(root.recovery.text ?? "") : ""

        ControlGlassSurface {
            anchors.fill: parent
            radius: 22
            enabled: false
        }

        RecoveryLabel {
            id: sentence
            objectName: "failureText"
            kind: root.recovery ? root.recovery.kind : ""
            x: 12
            y: root.isWide ? (card.height - sentence.height) / 2 : 12
            width: root.isWide ? Math.max(sentence.implicitWidth, card.width - 12 - 4 - (root.hasButtons ? buttons.implicitWidth + 8 : 0))
                               : card.width - 12 - 4 - 8
            wrapMode: root.isWide ? Text.NoWrap : Text.Wrap
        }

        Row {
            id: buttons
            objectName: "failureButtons"
            visible: root.hasButtons
            spacing: 8
            x: card.width - 4 - buttons.width
            y: root.isWide ? (card.height - buttons.height) / 2
                           : 12 + sentence.height + (Math.max(44, buttons.height) - buttons.height) / 2

            TextButton {
                objectName: "tryAgainButton"
                visible: root.showsRetry
                anchors.verticalCenter: parent.verticalCenter
                title: "Try Again"
                font: DesignKit.font("Figtree-Bold", 15 * root.s)
                Accessible.description: DesignKit.localized("Retries the original request with a fresh model session")
                onAction: root.retry()
            }

            Text {
                textFormat: Text.PlainText
                objectName: "failureReportedText"
                visible: root.showsReport && root.isReported
                anchors.verticalCenter: parent.verticalCenter
                text: DesignKit.localized("Reported")
                font: DesignKit.font("Figtree-SemiBold", 12 * root.s)
                color: DesignColors.asset("secondaryTextColor", root.scheme)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            TextButton {
                objectName: "failureReportButton"
                visible: root.showsReport && !root.isReported
                anchors.verticalCenter: parent.verticalCenter
                title: "Report a problem"
                font: DesignKit.font("Figtree-Bold", 15 * root.s)
                Accessible.description: DesignKit.localized("Opens a report you can send to the Vorla team, with this chat and what the reply did")
                onAction: root.reportProblem()
            }
        }
    }
}
