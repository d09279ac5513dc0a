import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Notes

// The sheet "Waiting for your okay", 520 × 620, under the flow chrome's modal root with the
// close title "Close": in one scrolling column 14 apart and 16 in from every side, "Only you
// see these" (Figtree Regular 15 × s, "secondaryTextColor"), then the proposals, the chats and
// the notes, each as its card. It closes itself (`close`) once nothing is left to decide, the
// state is loaded and no decision is in flight, but only when that turns true while it is
// shown: a sheet opened with nothing waiting stays. While `proposalError` is "approve" or
// "dismiss" an alert says which decision did not arrive; every way of closing it emits
// `dismissProposalError` once.
// Inputs in order: waiting (note row maps), waitingChats (chat maps), proposals (proposal card
// maps), workingNoteIds (ids), isSettled, actions (SuggestionActions), proposalActions
// (ProposalActions), proposalError (null, "approve" or "dismiss"), dismissProposalError,
// openChat(chat), close (the signals).
Item {
    id: root

    property var waiting: []
    property var waitingChats: []
    property var proposals: []
    property var workingNoteIds: []
    property bool isSettled: true
    property SuggestionActions actions: null
    property ProposalActions proposalActions: null
    property var proposalError: null
    signal dismissProposalError()
    signal openChat(var chat)
    signal close()

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property bool isAllSettled: root.waiting.length === 0 && root.waitingChats.length === 0
                                         && root.proposals.length === 0 && root.isSettled && root.workingNoteIds.length === 0
    readonly property bool hasError: root.proposalError !== null && root.proposalError !== undefined

    objectName: "waitingSheet"
    implicitWidth: 520
    implicitHeight: 620
    width: 520
    height: 620

    // Only a change while shown counts: the value the sheet is made with (its bindings' first
    // evaluation included) is never acted on.
    property bool isShown: false
    Component.onCompleted: root.isShown = true
    onIsAllSettledChanged: if (root.isShown && root.isAllSettled) root.close()

    ModalFlowScaffold {
        objectName: "waitingSheetScaffold"
        anchors.fill: parent
        navigation: FlowChrome.modalRoot(DesignKit.localized("Waiting for your okay"), DesignKit.localized("Close"), () => root.close())

        Flickable {
            id: scroller
            objectName: "waitingSheetScroll"
            anchors.fill: parent
            topMargin: scroller.Environment.named.macFlowHeaderInset ?? 0 // qmllint disable type
            contentWidth: width
            contentHeight: list.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollIndicator.vertical: ScrollIndicator { active: true; Accessible.ignored: true }
            onTopMarginChanged: if (scroller.contentY <= 0) scroller.contentY = -scroller.topMargin
            Component.onCompleted: scroller.contentY = -scroller.topMargin

            Column {
                id: list
                objectName: "waitingSheetList"
                width: scroller.width
                padding: 16
                spacing: 14

                readonly property real innerWidth: list.width - 32

                Text {
                    objectName: "waitingSheetNote"
                    width: list.innerWidth
                    text: DesignKit.localized("Only you see these")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: DesignKit.font("Figtree-Regular", 15 * root.s)
                    color: DesignColors.asset("secondaryTextColor", root.scheme)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                // qmllint disable unqualified
                // The delegates read the view around them.
                Repeater {
                    model: root.proposals
                    delegate: ActionProposalCard {
                        required property var modelData
                        objectName: "waitingProposal:" + (modelData.id ?? "")
                        width: list.innerWidth
                        card: modelData
                        actions: root.proposalActions
                    }
                }

                Repeater {
                    model: root.waitingChats
                    delegate: WaitingChatCard {
                        id: chatCard
                        required property var modelData
                        objectName: "waitingChat:" + (modelData.id ?? "")
                        width: list.innerWidth
                        chat: modelData
                        onAction: root.openChat(chatCard.modelData)
                    }
                }

                Repeater {
                    model: root.waiting
                    delegate: SuggestionCard {
                        required property var modelData
                        objectName: "waitingNote:" + (modelData.id ?? "")
                        width: list.innerWidth
                        note: modelData
                        isWorking: root.workingNoteIds.indexOf(modelData.id) >= 0
                        actions: root.actions
                        showsNote: true
                    }
                }
            }
        }
    }

    ErrorAlert {
        objectName: "waitingSheetAlert"
        title: root.hasError ? NoteStickies.proposalErrorTitle(root.proposalError) : null
        text: root.hasError ? DesignKit.localized("Vorla didn’t get your answer. Check your connection and try again.") : null
        onDismiss: root.dismissProposalError()
    }
}
