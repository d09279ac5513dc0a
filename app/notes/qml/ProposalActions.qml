import QtQml

// What an action proposal card's buttons call, each with the card's map.
// Inputs in order: approve (the signal), dismiss (the signal).
QtObject {
    signal approve(var card)
    signal dismiss(var card)
}
