import QtQuick

// The composed flow host of one root flow (`host`: "ONBOARDING_FLOW", "LOGIN_FLOW" or
// "SETTINGS_FLOW"), for now a plain page naming its flow; whether its flow blocks closing the
// sheet (`isDismissalBlocked`) is false until the host renders the flow's stack.
Item {
    id: root

    required property string host
    readonly property bool isDismissalBlocked: false

    anchors.fill: parent

    Text {
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: root.host
    }
}
