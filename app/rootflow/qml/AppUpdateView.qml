import QtQuick

// The forced-update screen, for now a plain page naming its place.
Item {
    Text {
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: qsTr("App update")
    }
}
