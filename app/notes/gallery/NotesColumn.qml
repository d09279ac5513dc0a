import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Fixtures
import Vorla.Links
import Vorla.Notes

// One scheme's worth of the note text pieces, for the gallery, drawn from the sample household:
// the lake weekend's page opened (its countdown, chips, quote and parts), the family paperwork's
// next parts, the garden plan's preview and the flight moved by the suggested change. The forms the
// samples lack (a past countdown, markup shown as written, a cancelled event, an answer given)
// keep texts of their own.
WithScreenBackground {
    id: column

    required property int scheme

    Environment.colorScheme: column.scheme
    width: 900

    readonly property string prefix: column.scheme === Environment.Dark ? "dark" : "light"
    readonly property var lake: NoteFixtures.detail(NoteFixtures.row("00000000001e"))
    readonly property var countdown: column.lake.body.find(block => block.kind === "COUNTDOWN")
    readonly property var place: column.lake.body.find(block => block.kind === "PLACE")
    readonly property var when: column.lake.body.find(block => block.kind === "WHEN")
    readonly property var quote: column.lake.body.find(block => block.kind === "QUOTE")
    readonly property var question: column.lake.note.parts.find(part => part.ask && part.ask.length > 0)
    readonly property var paperwork: NoteFixtures.row("00000000001b")
    readonly property var flight: NoteFixtures.row("000000000002")

    NoteBodyParts {
        id: bodyParts
        isToggleEnabled: true
        rows: column.lake.note.parts
        toggle: (part) => part
        answer: (part, text) => text.length > 0
    }

    NotePartActions {
        id: partActions
        toggle: (part) => part
        answer: (part, text) => text.length > 0
    }

    Column {
        x: 16
        y: 16
        width: 420
        spacing: 12

        SectionHeader { title: "Note pieces"; subtitle: column.scheme === Environment.Dark ? "Dark" : "Light"; topPadding: 0 }
        NoteCountdownView {
            objectName: column.scheme === Environment.Dark ? "darkCountdown" : "lightCountdown"
            width: parent.width
            daysLeft: column.countdown.daysLeft
            label: column.countdown.label
            moment: column.countdown.moment
        }
        NoteCountdownView { width: parent.width; daysLeft: -3 }
        NoteQuoteView { width: parent.width; text: column.quote.text; from: column.quote.from }
        NoteQuoteView { width: parent.width; text: "<b>Shown as written</b>" }
        Flow {
            width: parent.width
            spacing: 8
            NoteBodyChip { isOpenable: true; block: column.place }
            NoteBodyChip { block: column.when }
        }
        Row {
            spacing: 8
            NoteOptionButton { title: column.question.ask[0]; hint: "Sends this answer" }
            NoteOptionButton { title: column.question.ask[1]; hint: "Sends this answer" }
            NoteOptionButton { title: "Something else"; hint: "Opens a field for your own answer" }
        }
        NoteEventLineView {
            width: parent.width
            ink: DesignColors.asset("primaryTextColor", column.scheme)
            mutedInk: DesignColors.asset("secondaryTextColor", column.scheme)
            line: column.flight.suggestion.preview.event
        }
        NoteEventLineView {
            width: parent.width
            ink: DesignColors.asset("primaryTextColor", column.scheme)
            mutedInk: DesignColors.asset("secondaryTextColor", column.scheme)
            line: ({ startMillis: Date.now(), isAllDay: true, isCancelled: true, calendarName: "Family calendar" })
        }
        CancelledEventOffer { width: parent.width }
        CancelledEventOffer { width: parent.width; isWorking: true }
    }

    Column {
        x: 464
        y: 16
        width: 420
        spacing: 12

        SectionHeader { title: "Note bodies"; subtitle: "Opened, then a preview"; topPadding: 0 }
        NoteBodyView {
            objectName: column.prefix + "Body"
            width: parent.width
            isFull: true
            parts: bodyParts
            model: column.lake.body
        }
        NoteBodyView {
            width: parent.width
            lineLimit: 2
            model: NoteFixtures.row("000000000003").body
        }

        SectionHeader { title: "Parts"; subtitle: "Read-only, interactive, in place, answered"; topPadding: 0 }
        NotePartsView {
            width: parent.width
            parts: column.lake.note.parts
        }
        NotePartsView {
            objectName: column.prefix + "Parts"
            width: parent.width
            isToggleEnabled: true
            actions: partActions
            moreOpen: column.paperwork.moreOpenParts
            parts: column.paperwork.nextParts
        }
        NotePartsView {
            width: parent.width
            isToggleEnabled: true
            actions: partActions
            isInPlace: true
            parts: column.lake.note.parts.filter(part => part.isDone).slice(0, 1)
        }
        NotePartsView {
            width: parent.width
            isToggleEnabled: true
            actions: partActions
            parts: [{ id: "g", text: "Window or aisle?", ask: ["Window", "Aisle"], answer: "Window", isDone: false },
                    { id: "h", text: "Taxi or train?", ask: ["Taxi", "Train"], isDone: false }]
            Component.onCompleted: list.sendAnswer("h", "Train")
        }
    }
}
