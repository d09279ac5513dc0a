import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Fixtures
import Vorla.Notes

// One scheme's worth of the stickies and what waits, for the sticky gallery, drawn from the
// sample household: its first five notes taken and its waiting notes, a grid of the notes after
// them, the family paperwork expanded, the pill and the chip, the cards of a suggested note, of
// the suggested change to the flight, of the open and the failed proposal and of the chat to
// review, and the waiting sheet with all of them.
WithScreenBackground {
    id: column

    required property int scheme

    Environment.colorScheme: column.scheme
    width: 1400

    readonly property string prefix: column.scheme === Environment.Dark ? "dark" : "light"
    readonly property var rows: NoteFixtures.rows
    readonly property var waiting: NoteFixtures.waiting
    readonly property var proposals: NoteFixtures.proposals
    readonly property var waitingChats: ThreadFixtures.waiting

    SuggestionActions { id: choices }
    ProposalActions { id: decide }
    StickyKeyboard { id: keys; focusId: column.rows[5].id }

    Row {
        x: 16
        y: 16
        spacing: 24

        Column {
            width: 820
            spacing: 16

            SectionHeader { title: "Stickies"; subtitle: column.scheme === Environment.Dark ? "Dark" : "Light"; topPadding: 0 }

            Row {
                spacing: 12
                Repeater {
                    model: column.rows.slice(0, 5)
                    delegate: NoteStickyView {
                        id: taken
                        required property var modelData
                        required property int index
                        objectName: column.prefix + "Taken" + taken.index
                        width: 154
                        note: taken.modelData
                    }
                }
            }

            Row {
                spacing: 12
                Repeater {
                    model: column.waiting
                    delegate: NoteStickyView {
                        id: suggested
                        required property var modelData
                        required property int index
                        objectName: column.prefix + "Suggested" + suggested.index
                        width: 154
                        note: suggested.modelData
                    }
                }
            }

            NoteStickyGrid {
                objectName: column.prefix + "Grid"
                width: 820
                keyboard: keys
                notes: column.rows.slice(5, 11)
            }

            NoteStickyExpandedView {
                objectName: column.prefix + "Expanded"
                width: 520
                detail: NoteFixtures.detail(NoteFixtures.row("00000000001b"))
            }
        }

        Column {
            width: 520
            spacing: 16

            Row {
                spacing: 16
                WaitingPill { objectName: column.prefix + "Pill"; width: 300; count: column.waiting.length + column.waitingChats.length + column.proposals.length }
                UpdateWaitingChip { objectName: column.prefix + "Chip"; anchors.verticalCenter: parent.verticalCenter }
            }

            SuggestionCard {
                objectName: column.prefix + "SuggestedCard"
                width: 520
                actions: choices
                note: column.waiting[0]
            }

            SuggestionCard {
                objectName: column.prefix + "UpdateCard"
                width: 520
                actions: choices
                note: column.waiting.find(note => note.suggestion !== null)
            }

            ActionProposalCard {
                objectName: column.prefix + "ProposalCard"
                width: 520
                actions: decide
                card: column.proposals[0]
            }

            ActionProposalCard {
                objectName: column.prefix + "FailedCard"
                width: 520
                card: column.proposals.find(card => card.status === "FAILED")
            }

            WaitingChatCard {
                objectName: column.prefix + "ChatCard"
                width: 520
                chat: column.waitingChats[0]
            }

            WaitingSheet {
                objectName: column.prefix + "Sheet"
                actions: choices
                proposalActions: decide
                waitingChats: column.waitingChats
                proposals: column.proposals
                waiting: column.waiting
            }
        }
    }
}
