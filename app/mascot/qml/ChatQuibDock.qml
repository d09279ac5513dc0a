import QtQuick
import PlatformUI

// Where the mascot rests in the chat's action bar ("conversation-rest"): a clear 56 × 44
// button, clickable over its whole rectangle, that asks the journey for a greeting.
Item {
    id: root

    readonly property var journey: Environment.named.chatQuibJourney // qmllint disable type

    implicitWidth: 56
    implicitHeight: 44

    function greet() {
        if (root.journey)
            root.journey.greetingCount = root.journey.greetingCount + 1
    }

    ChatQuibAnchor {
        id: area
        objectName: "dockArea"
        anchors.centerIn: parent
        width: 56
        height: 44
        anchorID: "conversation-rest"

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.greet()
        }
    }

    Accessible.role: Accessible.Button
    Accessible.name: qsTr("Say hello to Quib")
    Accessible.onPressAction: root.greet()
}
