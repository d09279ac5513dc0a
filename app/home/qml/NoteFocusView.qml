import QtQuick
import Vorla.DesignKit
import Vorla.Notes
import Vorla.Home

// The note focus screen, pushed over the home feed: the opened note's paper behind the whole
// screen and, scrolling, the expanded note 24 in from the sides, its parts ticked the other
// way and answered through the notes view model; the screen's background alone while no note
// is open.
// Inputs in order: viewModel (the home feed's view model), chatViewModel (the chat screen's).
Item {
    id: root

    required property var viewModel
    required property var chatViewModel

    readonly property var detail: notes.detail

    objectName: "noteFocusView"

    HomeWaiting {
        id: notes
        feed: root.viewModel
        chat: root.chatViewModel
    }

    ScreenBackground {}

    NotePaperScreen {
        visible: root.detail !== null
        color: root.detail?.note?.face?.cover?.color ?? "yellow"
    }

    Flickable {
        id: scroller
        objectName: "noteFocusScroll"
        anchors.fill: parent
        anchors.topMargin: 52
        visible: root.detail !== null
        contentWidth: width
        contentHeight: expanded.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        NoteStickyExpandedView {
            id: expanded
            x: 24
            y: 24
            width: Math.min(720, scroller.width - 48)
            detail: root.detail ?? ({})
            isToggleEnabled: true
            onToggle: part => notes.togglePart(part.id) // qmllint disable unqualified
            onAnswerPart: (part, text) => notes.answerPart(part.id, text) // qmllint disable unqualified
        }
    }
}
