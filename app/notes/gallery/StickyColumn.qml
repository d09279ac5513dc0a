import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Notes

// One scheme's worth of the stickies and what waits, for the sticky gallery: every paper
// colour taken and suggested, a grid, an expanded note, the pill and the chip, every card and
// the waiting sheet.
WithScreenBackground {
    id: column

    required property int scheme

    Environment.colorScheme: column.scheme
    width: 1400

    readonly property string prefix: column.scheme === Environment.Dark ? "dark" : "light"
    readonly property var colors: ["yellow", "pink", "blue", "green", "purple"]

    function note(id, extra) {
        const base = { id: "gallery/" + id, isFamily: false, isPinned: false, isNew: false, isSuggested: false,
                       isReadOnly: false, sourceName: null, parts: [], nextParts: [], moreOpenParts: 0,
                       body: [], event: null, suggestion: null,
                       face: { cover: { emoji: "🌿", headline: "Water the plants", detail: "The big fern first", color: "yellow" },
                               atMillis: null, isAllDay: false, isEvent: false, isWritten: true,
                               cardHeadline: "Water the plants", cardLine: "The big fern first" } }
        return Object.assign(base, extra || {})
    }
    function covered(id, color, headline, extra) {
        return column.note(id, Object.assign({
            face: { cover: { emoji: "📌", headline: headline, detail: "Before the weekend", color: color },
                    atMillis: 1772643600000, isAllDay: true, isEvent: false, isWritten: true,
                    cardHeadline: headline, cardLine: "Before the weekend" } }, extra || {}))
    }
    readonly property var parts: [{ id: "a", text: "Book the taxi", isDone: false }, { id: "b", text: "Print the tickets", isDone: false },
                                  { id: "c", text: "Pack the charger", isDone: false }]

    SuggestionActions { id: choices }
    ProposalActions { id: decide }
    StickyKeyboard { id: keys; focusId: "gallery/g1" }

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
                    model: column.colors
                    delegate: NoteStickyView {
                        required property string modelData
                        required property int index
                        objectName: column.prefix + "Taken" + index
                        width: 154
                        note: column.covered("t" + index, modelData, "Taken " + modelData,
                                             { isPinned: index === 0, isFamily: index % 2 === 1 })
                    }
                }
            }

            Row {
                spacing: 12
                Repeater {
                    model: column.colors
                    delegate: NoteStickyView {
                        required property string modelData
                        required property int index
                        objectName: column.prefix + "Suggested" + index
                        width: 154
                        note: column.covered("s" + index, modelData, "Suggested " + modelData, { isSuggested: true })
                    }
                }
            }

            NoteStickyGrid {
                objectName: column.prefix + "Grid"
                width: 820
                keyboard: keys
                notes: [column.note("g1", { parts: column.parts, nextParts: column.parts, moreOpenParts: 2 }),
                        column.covered("g2", "blue", "Dentist", { suggestion: { id: "x", change: "Moved to 3 pm", isReadOnly: false,
                                                                                sourceName: "Calendar", preview: null } }),
                        column.covered("g3", "green", "Concert", { isNew: true }),
                        column.note("g4")]
            }

            NoteStickyExpandedView {
                objectName: column.prefix + "Expanded"
                width: 520
                detail: ({ note: column.covered("e", "pink", "Trip to Lisbon", { isFamily: true, isPinned: true, isNew: true,
                                                                                parts: column.parts }),
                           body: [{ kind: "PARAGRAPH", text: "Flights are booked; the hotel waits for an answer." },
                                  { kind: "PART", text: "Book the taxi", partId: "a" }] })
            }
        }

        Column {
            width: 520
            spacing: 16

            Row {
                spacing: 16
                WaitingPill { objectName: column.prefix + "Pill"; width: 300; count: 3 }
                UpdateWaitingChip { objectName: column.prefix + "Chip"; anchors.verticalCenter: parent.verticalCenter }
            }

            SuggestionCard {
                objectName: column.prefix + "SuggestedCard"
                width: 520
                actions: choices
                note: column.note("sc", { isSuggested: true, sourceName: "Mail" })
            }

            SuggestionCard {
                objectName: column.prefix + "UpdateCard"
                width: 520
                actions: choices
                note: column.note("uc", { isFamily: true, suggestion: { id: "y", change: "Leave at 9.", isReadOnly: false, sourceName: "Calendar",
                                                                         preview: { body: [{ kind: "PARAGRAPH", text: "Leave at 9. Bring snacks." }],
                                                                                    parts: [], event: null } } })
            }

            ActionProposalCard {
                objectName: column.prefix + "ProposalCard"
                width: 520
                actions: decide
                card: ({ id: "p", connectorName: "Slack", actionName: "Send message", summary: "Tell the team the demo moved to Friday",
                         arguments: [{ label: "Channel", value: "#team" }, { label: "Text", value: "The demo is on Friday." }],
                         status: "AWAITING", failure: null, isDeciding: false })
            }

            ActionProposalCard {
                objectName: column.prefix + "FailedCard"
                width: 520
                card: ({ id: "f", connectorName: "Linear", actionName: "Create issue", summary: "File the login bug",
                         arguments: [], status: "FAILED", failure: "rate_limited", isDeciding: false })
            }

            WaitingChatCard {
                objectName: column.prefix + "ChatCard"
                width: 520
                chat: ({ id: "c", name: "" })
            }

            WaitingSheet {
                objectName: column.prefix + "Sheet"
                actions: choices
                proposalActions: decide
                waitingChats: [{ id: "c2", name: "Weekend plans" }]
                proposals: [{ id: "p2", connectorName: "Slack", actionName: "Send message", summary: "Say thanks",
                              arguments: [], status: "RUNNING", failure: null, isDeciding: false }]
                waiting: [column.note("w", { isSuggested: true, sourceName: "Mail" })]
            }
        }
    }
}
