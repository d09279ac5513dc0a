import QtQuick
import QtQuick.Controls
import Vorla.Sample

Rectangle {
    id: root

    required property CounterViewModel viewModel

    implicitWidth: 320
    implicitHeight: 180
    color: "#f7f7f5"

    Column {
        anchors.centerIn: parent
        spacing: 16

        Text {
            objectName: "countText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Count: %1").arg(root.viewModel.count)
            textFormat: Text.PlainText
            font.pixelSize: 28
            color: "#1a202c"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Button {
            objectName: "incrementButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Add one")
            onClicked: root.viewModel.increment()
        }
    }
}
