import QtQuick
import PlatformUI
import Vorla.Notes

// The note's paper behind a whole screen: a plain rectangle of `notePaper(color)` filling the
// parent (a window's whole content area; the desktop window has no safe areas to spare), under
// the screen's content.
// Inputs in order: color (a cover colour's name).
Item {
    id: root

    property string color: "yellow"

    objectName: "notePaperScreen"
    anchors.fill: parent
    z: -1

    Rectangle {
        objectName: "notePaperScreenFill"
        anchors.fill: parent
        color: NoteStickies.paperColor(root.color, Environment.colorScheme)
    }
}
