import QtQuick

// The size and opacity of a ping or ring of the composer's status glyph, as its animator sets
// them together.
QtObject {
    property real scale: 1.0
    property real opacity: 0.0
}
