import QtQuick
import QtQuick.Templates as T
import PlatformUI
import Vorla.DesignKit
import Vorla.Components
import Vorla.Notes
import Vorla.Home

// A section's sticky: a plain button of the note's sticky that opens the note, lifted on hover,
// read as the sticky's spoken text with the hint "Opens the note" ("Opens the suggestion to
// track it or not" for a suggested note). A note that is not suggested has the pin menu
// ("Pin to the top", or "Unpin" when pinned) and the same toggle as its one accessibility
// action; a suggested note has neither. It comes in scaled from 0.96 about its centre and
// faded in (not under reduce motion).
// With `heard` false a reader meets none of it (its grid's key focus lies over it and speaks for
// it).
// Inputs in order: note (a note row map), feedState (the FeedViewState); heard.
T.AbstractButton {
    id: root

    property var note: ({})
    property FeedViewState feedState: null
    property bool heard: true

    readonly property bool isSuggested: root.note.isSuggested === true
    readonly property string pinTitle: root.feedState !== null ? DesignKit.localized(root.feedState.pinTitle(root.note.isPinned === true)) : ""
    // The named actions for assistive technologies, in order.
    readonly property var accessibilityActions: root.isSuggested ? [] : [root.pinTitle]

    objectName: "feedSticky"
    implicitWidth: sticky.implicitWidth
    implicitHeight: sticky.implicitHeight
    focusPolicy: Qt.NoFocus
    Accessible.role: Accessible.Button
    Accessible.ignored: !root.heard
    Accessible.name: NoteStickies.accessibilityText(root.note)
    Accessible.description: root.feedState !== null ? DesignKit.localized(root.feedState.stickyHint(root.isSuggested)) : ""
    onClicked: if (root.feedState !== null) root.feedState.openNote(root.note.id)
    transformOrigin: Item.Center
    Component.onCompleted: if (!Environment.reduceMotion) arrival.start()

    ParallelAnimation {
        id: arrival
        NumberAnimation { target: root; property: "scale"; from: 0.96; to: 1; duration: 200; easing.type: Easing.OutQuad }
        NumberAnimation { target: root; property: "opacity"; from: 0; to: 1; duration: 200; easing.type: Easing.OutQuad }
    }

    contentItem: Item { // qmllint disable deferred-property-id
        NoteStickyView {
            id: sticky
            anchors.fill: parent
            note: root.note
        }
    }

    StickyHover {}

    PinMenu {
        anchors.fill: parent
        isOffered: !root.isSuggested
        title: root.pinTitle
        toggle: () => { if (root.feedState !== null) root.feedState.togglePin(root.note.id) }
    }
}
