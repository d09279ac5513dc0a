import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Notes

// A grid cell's part in its owner's focus, laid over the cell: takes the keyboard as the
// keyboard's `focusId` becomes the note's id (not as the grid gets its `keyboard`: the note it
// remembers stays a memory until the person moves to it); Return, Enter and Space (a button's keys
// on this desktop) open the note, a held key once; the arrow keys (repeats included) go to `arrow`,
// whose result says whether the key was handled. The ring: the sticky
// outline 4 outside the cell, stroked 2 wide in "accent" while focused and holding the keyboard (not
// while the grid only remembers the note and the keyboard is elsewhere), else clear; it takes
// no clicks and is hidden from assistive technologies. The cell is read as its note, the one
// object a reader meets of it (the sticky under it is none): a button named with the note's
// spoken text and described by `hint`, what its sticky does ("Opens the note", "Opens the
// suggestion to track it or not"), whose press opens the note as Return does: its one "Press"
// action, the button's own (a press handler given beside it would list a second).
// Inputs in order: note (a note row map), keyboard, arrow (a function of the key returning
// whether it was handled), hint.
FocusScope {
    id: root

    property var note: ({})
    property StickyKeyboard keyboard: null
    property var arrow: null
    property string hint: ""

    readonly property string noteId: root.note.id ?? ""
    readonly property bool isFocused: root.keyboard !== null && root.noteId.length > 0 && root.keyboard.focusId === root.noteId

    objectName: "stickyKeyFocus"
    anchors.fill: parent
    activeFocusOnTab: root.keyboard !== null
    Accessible.role: Accessible.Button
    Accessible.name: NoteStickies.accessibilityText(root.note)
    Accessible.description: root.hint

    // Qt's press action of the button calls it.
    function accessiblePressAction() {
        if (root.keyboard !== null)
            root.keyboard.open(root.note)
    }

    // The keyboard comes as the owner's focus moves to the note (an arrow, a way back from the
    // note), or with a cell made for the focused note; never as the grid joins the owner's focus
    // (an archive opened from its header), which leaves the keyboard where it is.
    Connections {
        target: root.keyboard
        function onFocusIdChanged() { if (root.isFocused && !root.activeFocus) root.forceActiveFocus() }
    }
    Component.onCompleted: if (root.isFocused) root.forceActiveFocus()
    onActiveFocusChanged: if (root.activeFocus && root.keyboard !== null) root.keyboard.focusId = root.noteId

    Keys.enabled: root.keyboard !== null
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            if (!event.isAutoRepeat)
                root.keyboard.open(root.note)
            event.accepted = true
        } else if (event.key === Qt.Key_Left || event.key === Qt.Key_Right || event.key === Qt.Key_Up || event.key === Qt.Key_Down) {
            event.accepted = root.arrow ? root.arrow(event.key) : false
        }
    }

    NotePaperShape {
        objectName: "stickyFocusRing"
        x: -4 - 1
        y: -4 - 1
        width: root.width + 10
        height: root.height + 10
        margin: 1
        visible: root.keyboard !== null
        enabled: false
        corners: NoteStickies.stickyCorners
        strokeWidth: 2
        strokeColor: root.isFocused && root.activeFocus ? DesignColors.asset("accent", Environment.colorScheme) : "transparent"
        Accessible.ignored: true
    }
}
