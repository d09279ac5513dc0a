import QtQuick
import QtQuick.Templates as T
import PlatformUI

// Where the mascot rests in the chat's action bar ("conversation-rest"): a clear 56 × 44
// button, clickable over its whole rectangle, that asks the journey for a greeting. Tab
// reaches it, and Space (or Return with its ring) greets as a click does; a click leaves the
// keyboard where it was.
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
