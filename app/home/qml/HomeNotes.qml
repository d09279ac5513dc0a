import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import PlatformUI
import Vorla.DesignKit
import Vorla.Notes
import Vorla.Home

// The feed's notes until the feed screen is laid out in full: in one scrolling column 16 in
// from the sides and 12 apart, the waiting pill while something waits (it and Return on it open
// the waiting sheet), then one sticky grid per section over the feed's own keyboard focus (a
// click or Return opens the note). The waiting sheet shows in the window while open; its
// choices go to the feed's view model.
// Inputs in order: viewModel (the home feed's view model), chatViewModel (the chat screen's).
Item {
    id: root

    required property var viewModel
    required property var chatViewModel

    objectName: "homeNotes"

    HomeWaiting {
        id: notes
        feed: root.viewModel
        chat: root.chatViewModel
    }

    StickyKeyboard {
        id: keys
        onOpen: note => notes.openNote(note.id)
    }

    SuggestionActions {
        id: choices
        onAccept: note => notes.accept(note.id)
        onDecline: note => notes.decline(note.id)
    }

    ProposalActions {
        id: decisions
        onApprove: card => notes.approve(card.id)
        onDismiss: card => notes.dismiss(card.id)
    }

    Flickable {
        id: scroller
        objectName: "homeNotesScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollIndicator.vertical: ScrollIndicator {}

        Column {
            id: column
            x: 16
            y: 16
            width: scroller.width - 32
            spacing: 12

            WaitingPill {
                objectName: "homeWaitingPill"
                visible: notes.waitingCount >= 1
                count: notes.waitingCount
                onAction: notes.isWaitingOpen = true
            }

            // qmllint disable unqualified
            // Each grid reads the feed around it.
            Repeater {
                model: notes.sections
                delegate: NoteStickyGrid {
                    required property var modelData
                    objectName: "homeStickyGrid:" + modelData.id
                    width: column.width
                    notes: modelData.notes
                    keyboard: keys
                    onChosen: note => notes.openNote(note.id)
                }
            }
            // qmllint enable unqualified
        }
    }

    T.Popup {
        id: sheet
        objectName: "homeWaitingPopup"
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        padding: 0
        width: 520
        height: 620
        visible: notes.isWaitingOpen
        closePolicy: T.Popup.CloseOnEscape
        onClosed: notes.isWaitingOpen = false

        T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.3) }
        background: Item {}

        contentItem: Loader {
            active: sheet.visible
            sourceComponent: WaitingSheet {
                waiting: notes.waiting // qmllint disable unqualified
                waitingChats: notes.waitingChats // qmllint disable unqualified
                proposals: notes.proposals // qmllint disable unqualified
                workingNoteIds: notes.workingNoteIds // qmllint disable unqualified
                isSettled: notes.isSettled // qmllint disable unqualified
                proposalError: notes.proposalError // qmllint disable unqualified
                actions: choices // qmllint disable unqualified
                proposalActions: decisions // qmllint disable unqualified
                onDismissProposalError: notes.dismissProposalError() // qmllint disable unqualified
                onOpenChat: chat => notes.openChat(chat.id) // qmllint disable unqualified
                onClose: notes.isWaitingOpen = false // qmllint disable unqualified
            }
        }
    }
}
