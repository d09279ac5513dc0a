import QtQuick

// How assistive technologies read a suggestion card's texts (the children, stacked 4 apart):
// with a `label`, one element saying it and nothing of the children; without one, one element
// saying the children's texts (`combined`) together.
// Inputs in order: label (a text or null), combined, content.
Column {
    id: root

    property var label: null
    property string combined

    objectName: "suggestionSpeech"
    spacing: 4
    Accessible.role: Accessible.StaticText
    Accessible.name: root.label !== null && root.label !== undefined ? root.label : root.combined
}
