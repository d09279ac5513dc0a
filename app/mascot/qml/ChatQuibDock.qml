import QtQuick
import QtQuick.Templates as T
import PlatformUI

// Where the mascot rests in the chat's action bar ("conversation-rest"): a clear 56 × 44
// button, clickable over its whole rectangle, that asks the journey for a greeting. Tab
// reaches it, and Space (or Return with its ring) greets as a click does; a click leaves the
// keyboard where it was. Hidden while it holds the keyboard, it hands the keyboard on: to the
// dock the mascot rests on now (it moved on to a new reply), scrolled into view, or, while the
// mascot is away at a reply being made (at "Thinking" after one's own send, no dock until the
// reply settles), to the chat's composer, which shows at the screen's foot whatever the list
// does meanwhile (without one, on to the next control as Tab goes).
T.AbstractButton {
    id: root

    readonly property var journey: Environment.named.chatQuibJourney // qmllint disable type
    // What the mascot acts out while a reply is being made; null while it rests.
    readonly property var activity: Environment.named.chatQuibActivity ?? null // qmllint disable type
    // What asks the chat screen for the keyboard in its composer (its requestFocus()), or null.
    readonly property var composerFocus: Environment.named.chatComposerFocus ?? null // qmllint disable type

    implicitWidth: 56
    implicitHeight: 44
    padding: 0
    focusPolicy: Qt.TabFocus
    // Hidden with the keyboard, it passes the keyboard on itself (handOnTheKeyboard).
    FocusChain.handsOnItself: true

    function greet() {
        if (root.journey)
            root.journey.greetingCount = root.journey.greetingCount + 1
    }

    onClicked: root.greet()

    // The dock the mascot rests on now takes the keyboard from this one, hidden while it held it,
    // as code gives it: ringed when keys were the last input, heard once where it rests, and
    // scrolled into view as a key's move is (the new reply's dock may stand below the list's
    // view: another member's reply came while the list followed its newest end no more). While
    // the mascot is away at a reply being made, the keyboard goes at once to the composer, asked
    // of the chat screen, rather than staying here, hidden, where keys go nowhere and a reader
    // hears nothing: the controls around this dock may leave the view as the list moves for the
    // reply (one's own message brought to its top). Nothing moves while the mascot is on its way
    // to a dock not yet published, or when something else took the keyboard meanwhile.
    function handOnTheKeyboard() {
        const shownIn = root.Window.window
        if (root.visible || shownIn === null || shownIn.activeFocusItem !== root)
            return
        const rest = root.journey ? root.journey.anchors.item("conversation-rest") : null
        const dock = rest !== null && rest.parent !== null ? rest.parent.parent : null
        if (dock !== null && dock !== root && dock.visible && dock.enabled && dock.Window.window === shownIn) {
            dock.FocusChain.takeKeyboard()
        } else if (root.activity !== null) {
            if (root.composerFocus !== null)
                root.composerFocus.requestFocus()
            if (shownIn.activeFocusItem === root)
                root.FocusChain.passOn()
        }
    }

    onVisibleChanged: {
        if (!root.visible && root.activeFocus)
            Qt.callLater(root.handOnTheKeyboard) // qmllint disable type
    }
    // The reply may start being made after this one hid.
    onActivityChanged: {
        if (!root.visible && root.activeFocus)
            Qt.callLater(root.handOnTheKeyboard) // qmllint disable type
    }

    // The new dock may publish its place after this one hid.
    Connections {
        target: root.journey ? root.journey.anchors : null
        enabled: !root.visible && root.activeFocus
        function onChanged() { Qt.callLater(root.handOnTheKeyboard) } // qmllint disable type
    }

    // The template brings no content of its own to defer to.
    contentItem: Item { // qmllint disable deferred-property-id
        ChatQuibAnchor {
            id: area
            objectName: "dockArea"
            anchors.centerIn: parent
            width: 56
            height: 44
            anchorID: "conversation-rest"
        }
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    Accessible.role: Accessible.Button
    Accessible.name: qsTr("Say hello to Quib")
    // Qt's press action of a button calls it, the one "Press" a reader is offered (a press
    // handler beside it listed a second).
    function accessiblePressAction() {
        root.greet()
    }
}
