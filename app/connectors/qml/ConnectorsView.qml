import QtQuick

// The connectors screen, for now a plain page naming its place; it closes only through its
// sheet.
Item {
    anchors.fill: parent

    Text {
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: qsTr("Connectors")
    }
}
