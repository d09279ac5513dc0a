import QtQuick

Rectangle {
    implicitWidth: 240
    implicitHeight: 120
    color: "#2b6cb0"

    Text {
        anchors.centerIn: parent
        text: "Vorla"
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 32
    }
}
