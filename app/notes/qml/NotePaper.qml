import QtQuick
import PlatformUI
import Vorla.Notes

// A note's paper in any corners (top-left, top-right, bottom-right, bottom-left; none: a plain
// rectangle): the shape filled with `notePaper(color)`.
// Inputs in order: corners, color.
NotePaperShape {
    id: root

    property string color: "yellow"

    objectName: "notePaper"
    corners: [0, 0, 0, 0]
    fillColor: NoteStickies.paperColor(root.color, Environment.colorScheme)
}
