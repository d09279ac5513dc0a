import QtQuick

// The legal re-acceptance screen, for now a plain page naming its place.
Item {
    Text {
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: qsTr("Legal update")
    }
}
