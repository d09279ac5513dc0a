import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Notes

// An action a connected app would run for the user, 12 apart, inset 14, on the waiting look's
// card: the header read as one element ("ic_blocks" 16 × s and "<app> · <action>" in Figtree
// Regular 12 × s, "secondaryTextColor"; the summary in Figtree Bold 17 × s), then by status:
// awaiting — the arguments, "Nothing is sent until you approve.", "Approve" and "Dismiss";
// running — the arguments and "Running…"; done — "Done."; failed — "Couldn’t finish: …". The
// arguments sit 12 apart, inset 12, on "backgroundColor" in a rounded rectangle of 16, each
// its label (Figtree SemiBold 12 × s) over its value (Figtree Regular 17 × s, selectable). While
// `isDeciding` Approve spins and neither button reacts. Every data text is plain text.
// Inputs in order: card (a proposal card map), actions (ProposalActions).
Item {
    id: root

    property var card: ({})
    property ProposalActions actions: null

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property color primary: DesignColors.asset("primaryTextColor", root.scheme)
    readonly property color secondary: DesignColors.asset("secondaryTextColor", root.scheme)
    readonly property string status: String(root.card.status ?? "AWAITING").toUpperCase()
    readonly property bool isAwaiting: root.status === "AWAITING"
    readonly property bool isDeciding: root.card.isDeciding === true
    readonly property string statusLine: NoteStickies.proposalStatusLine(root.card)
    readonly property bool showsArguments: NoteStickies.proposalShowsArguments(root.card)
    readonly property string source: NoteStickies.proposalSource(root.card)

    objectName: "actionProposalCard"
    implicitWidth: 420
    implicitHeight: column.implicitHeight + 28

    WaitingCardBackground {}

    Column {
        id: column
        x: 14
        y: 14
        width: Math.max(0, root.width - 28)
        spacing: 12

        Column {
            objectName: "proposalHeader"
            width: parent.width
            spacing: 4
            Accessible.role: Accessible.StaticText
            Accessible.name: root.source + ", " + (root.card.summary ?? "")

            Row {
                spacing: 4
                StickyIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    iconName: "ic_blocks"
                    side: 16 * root.s
                    color: root.secondary
                }
                Text {
                    objectName: "proposalSourceLine"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, column.width - 16 * root.s - 4)
                    text: root.source
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: DesignKit.font("Figtree-Regular", 12 * root.s)
                    color: root.secondary
                    Accessible.ignored: true
                }
            }

            Text {
                objectName: "proposalSummary"
                width: parent.width
                text: root.card.summary ?? ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: DesignKit.font("Figtree-Bold", 17 * root.s)
                color: root.primary
                Accessible.ignored: true
            }
        }

        Item {
            objectName: "proposalArguments"
            width: parent.width
            visible: root.showsArguments
            height: visible ? argumentRows.implicitHeight + 24 : 0

            Rectangle {
                anchors.fill: parent
                radius: 16
                color: DesignColors.asset("backgroundColor", root.scheme)
            }

            Column {
                id: argumentRows
                x: 12
                y: 12
                width: Math.max(0, parent.width - 24)
                spacing: 12

                // qmllint disable unqualified
                // The delegates read the view around them.
                Repeater {
                    model: root.showsArguments ? (root.card.arguments ?? []) : []
                    delegate: Column {
                        id: argument
                        required property var modelData
                        required property int index

                        objectName: "proposalArgument" + index
                        width: argumentRows.width
                        spacing: 4
                        Accessible.role: Accessible.StaticText
                        Accessible.name: (argument.modelData.label ?? "") + ", " + (argument.modelData.value ?? "")

                        Text {
                            objectName: "proposalArgumentLabel"
                            width: parent.width
                            text: argument.modelData.label ?? ""
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: DesignKit.font("Figtree-SemiBold", 12 * root.s)
                            color: root.secondary
                            Accessible.ignored: true
                        }

                        TextEdit {
                            objectName: "proposalArgumentValue"
                            width: parent.width
                            text: argument.modelData.value ?? ""
                            textFormat: TextEdit.PlainText
                            wrapMode: TextEdit.Wrap
                            readOnly: true
                            selectByMouse: true
                            font: DesignKit.font("Figtree-Regular", 17 * root.s)
                            color: root.primary
                            Accessible.ignored: true
                        }
                    }
                }
            }
        }

        Text {
            objectName: "proposalFootnote"
            width: parent.width
            visible: root.isAwaiting
            text: DesignKit.localized("Nothing is sent until you approve.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: DesignKit.font("Figtree-Regular", 13 * root.s)
            color: root.secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        ProminentButton {
            objectName: "proposalApprove"
            width: parent.width
            visible: root.isAwaiting
            title: DesignKit.localized("Approve")
            icon: "ic_check"
            isLoading: root.isDeciding
            isDisabled: root.isDeciding
            capsWidth: true
            onAction: if (root.actions) root.actions.approve(root.card)
        }

        TextButton {
            objectName: "proposalDismiss"
            width: parent.width
            visible: root.isAwaiting
            enabled: !root.isDeciding
            isDisabled: false
            title: DesignKit.localized("Dismiss")
            font: DesignKit.font("Figtree-SemiBold", 17 * root.s)
            onAction: if (root.actions) root.actions.dismiss(root.card)
        }

        Text {
            objectName: "proposalStatusLine"
            width: parent.width
            visible: root.statusLine.length > 0
            text: root.statusLine
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: DesignKit.font("Figtree-Bold", 15 * root.s)
            color: root.primary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
