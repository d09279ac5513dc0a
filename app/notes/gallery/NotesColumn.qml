import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Links
import Vorla.Notes

// One scheme's worth of the note text pieces, for the gallery.
WithScreenBackground {
    id: column

    required property int scheme

    Environment.colorScheme: column.scheme
    width: 900

    readonly property string prefix: column.scheme === Environment.Dark ? "dark" : "light"

    NoteBodyParts {
        id: bodyParts
        isToggleEnabled: true
        rows: [{ id: "p1", text: "Book the airport taxi", isDone: false },
               { id: "p2", text: "Which hotel?", ask: ["Alfama", "Baixa"], isDone: false }]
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
            daysLeft: 2
            label: "Trip to Lisbon"
            moment: ({ year: 2030, month: 3, day: 6 })
        }
        NoteCountdownView { width: parent.width; daysLeft: -3 }
        NoteQuoteView { width: parent.width; text: "The best way out is always through."; from: "A poet" }
        NoteQuoteView { width: parent.width; text: "<b>Shown as written</b>" }
        Row {
            spacing: 8
            NoteBodyChip { isOpenable: true; block: ({ kind: "place", text: "Caf\u00e9", address: "1 Main St" }) }
            NoteBodyChip { block: ({ kind: "when", label: "Dinner", moment: { year: 2030, month: 3, day: 6 } }) }
        }
        Row {
            spacing: 8
            NoteOptionButton { title: "Yes"; hint: "Sends this answer" }
            NoteOptionButton { title: "Next week"; hint: "Sends this answer" }
            NoteOptionButton { title: "Something else"; hint: "Opens a field for your own answer" }
        }
        NoteEventLineView {
            width: parent.width
            ink: DesignColors.asset("primaryTextColor", column.scheme)
            mutedInk: DesignColors.asset("secondaryTextColor", column.scheme)
            line: ({ startMillis: Date.now() + 86400000, title: "Dentist", calendarName: "Work",
                     link: "https://calendar.example/e/1", movedFrom: { startMillis: Date.now(), isAllDay: true } })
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
            model: [
                { kind: "paragraph", text: "Trip to Lisbon" },
                { kind: "paragraph", text: "Flight at 9. Call +1 212 555 0100 or see https://example.com/trip." },
                { kind: "paragraph", text: "Written on the way home", isDetail: true },
                { kind: "when", label: "Flight", moment: { year: 2030, month: 3, day: 6, epochMillis: 1899028800000 } },
                { kind: "when", moment: { year: 2030, month: 3, day: 9 } },
                { kind: "place", text: "Caf\u00e9 Lisboa", address: "1 Main St" },
                { kind: "countdown", daysLeft: 12, label: "Lisbon" },
                { kind: "quote", text: "<b>Pack light.</b>", from: "Ana" },
                { kind: "markdown", text: "**Bring** the charger and *one* book." },
                { kind: "part", text: "Book the airport taxi", partId: "p1" },
                { kind: "part", text: "Which hotel?", partId: "p2" },
                { kind: "part", text: "Water the plants (no live row)", partId: "gone" }
            ]
        }
        NoteBodyView {
            width: parent.width
            lineLimit: 2
            model: [
                { kind: "paragraph", text: "Groceries for the weekend" },
                { kind: "paragraph", text: "Milk, eggs, bread, tomatoes, basil, the good olive oil, coffee beans and something sweet for Sunday afternoon with the neighbours." }
            ]
        }

        SectionHeader { title: "Parts"; subtitle: "Read-only, interactive, in place, answered"; topPadding: 0 }
        NotePartsView {
            width: parent.width
            parts: [{ id: "a", text: "Pick up the keys", isDone: true },
                    { id: "b", text: "Buy a plug adapter", isDone: false, atMillis: 1899028800000 }]
        }
        NotePartsView {
            objectName: column.prefix + "Parts"
            width: parent.width
            isToggleEnabled: true
            actions: partActions
            moreOpen: 2
            parts: [{ id: "c", text: "Print the boarding passes", isDone: false },
                    { id: "d", text: "Which day back?", ask: ["Sunday", "Monday"], isDone: false },
                    { id: "e", text: "Renew the passport", isDone: true }]
        }
        NotePartsView {
            width: parent.width
            isToggleEnabled: true
            actions: partActions
            isInPlace: true
            parts: [{ id: "f", text: "Charge the camera", isDone: true }]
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
