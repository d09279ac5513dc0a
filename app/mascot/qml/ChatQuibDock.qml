import QtQuick
import QtQuick.Templates as T
import PlatformUI

// Where the mascot rests in the chat's action bar ("conversation-rest"): a clear 56 × 44
// button, clickable over its whole rectangle, that asks the journey for a greeting. Tab
// reaches it, and Space (or Return with its ring) greets as a click does; a click leaves the
// keyboard where it was. Hidden while it holds the keyboard (the mascot moved on to a new
// reply), it hands the keyboard on to the dock the mascot rests on now.
T.AbstractButton {
    id: root

    readonly property var journey: Environment.named.chatQuibJourney // qmllint disable type

    implicitWidth: 56
    implicitHeight: 44
    padding: 0
    focusPolicy: Qt.TabFocus

    function greet() {
        if (root.journey)
            root.journey.greetingCount = root.journey.greetingCount + 1
    }

    onClicked: root.greet()

    // The dock the mascot rests on now takes the keyboard from this one, hidden while it held it,
    // as code gives it: ringed when keys were the last input, heard once where it rests. Nothing
    // moves when the mascot rests on no dock, or something else took the keyboard meanwhile.
    function handOnTheKeyboard() {
        const shownIn = root.Window.window
        if (root.visible || shownIn === null || shownIn.activeFocusItem !== root || !root.journey)
            return
        const rest = root.journey.anchors.item("conversation-rest")
        const dock = rest !== null && rest.parent !== null ? rest.parent.parent : null
        if (dock === null || dock === root || !dock.visible || !dock.enabled || dock.Window.window !== shownIn)
            return
        dock.forceActiveFocus(Qt.OtherFocusReason)
    }

    onVisibleChanged: {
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
    Accessible.onPressAction: root.greet()
}
