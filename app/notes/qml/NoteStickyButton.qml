import QtQuick
import QtQuick.Templates as T
import Vorla.Notes

// The home's cell of one note: a plain button holding the note's sticky, lifted on hover, read
// as the sticky's spoken description; a click calls `open`. With `heard` false a reader meets
// none of it (a grid's key focus lies over it and speaks for it).
// Inputs in order: note (a note row map), open (the signal); heard.
T.AbstractButton {
    id: root

    property var note: ({})
    property bool heard: true
    signal open(var note)

    objectName: "noteStickyButton"
    implicitWidth: sticky.implicitWidth
    implicitHeight: sticky.implicitHeight
    focusPolicy: Qt.NoFocus
    Accessible.role: Accessible.Button
    Accessible.ignored: !root.heard
    Accessible.name: NoteStickies.accessibilityText(root.note)
    onClicked: root.open(root.note)

    contentItem: Item { // qmllint disable deferred-property-id
        NoteStickyView {
            id: sticky
            anchors.fill: parent
            note: root.note
        }
    }

    StickyHover {}
}
