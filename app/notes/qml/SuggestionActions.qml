import QtQml

// What a suggestion card's buttons call, each with the card's note row map.
// Inputs in order: accept (the signal), decline (the signal).
QtObject {
    signal accept(var note)
    signal decline(var note)
}
