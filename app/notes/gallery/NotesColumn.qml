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
    width: 440

    Column {
        x: 16
        y: 16
        width: parent.width - 32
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
}
