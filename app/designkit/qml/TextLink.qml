import QtQuick

// A link that takes the keyboard (Tab; Space, Return and Enter follow it), the pointer (a click,
// the pointing hand over it) and a reader's press, each emitting `activated`: read as a link by
// the caller's `Accessible.name` and `Accessible.description`. An item of its own, since Qt Quick's
// button controls tell a reader they are push buttons whatever role they are given. The content
// is the caller's, sized by its `implicitWidth` and `implicitHeight`; a reader hears the link alone,
// so its texts and images are the caller's to hide (`Accessible.ignored`). `hovered` and `pressed`
// follow the pointer for the content to show.
// Inputs: the signal `activated`; the content.
Item {
    id: root

    signal activated()
    readonly property alias hovered: hover.hovered
    readonly property alias pressed: tap.pressed

    activeFocusOnTab: true
    Accessible.role: Accessible.Link
    Accessible.focusable: true
    Accessible.focused: root.activeFocus
    // Qt's press action of a link calls it, the one "Press" a reader is offered (a press
    // handler beside it listed a second).
    function accessiblePressAction() {
        root.activated()
    }
    Keys.onSpacePressed: event => { if (!event.isAutoRepeat) root.activated() }
    Keys.onReturnPressed: root.activated()
    Keys.onEnterPressed: root.activated()

    TapHandler {
        id: tap
        onTapped: root.activated()
    }
    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
}
