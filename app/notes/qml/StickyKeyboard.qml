import QtQml

// The connection of a sticky grid to its owner's focus: `focusId`, the id of the focused note
// ("" for none), which the owner keeps and the grid moves with the arrow keys; `open` when
// Return is pressed on a focused sticky; `exit` when an arrow key leaves the grid over an edge
// ({edge: "up", "down", "back" or "forward", column}) with the grid's column count.
// Inputs in order: focusId, open (the signal), exit (the signal).
QtObject {
    property string focusId
    signal open(var note)
    signal exit(var edge, int columns)
}
