import QtQuick
import Vorla.Settings

// The notification-permission screen over its view model, for now a plain page naming its
// place, at its own size.
Item {
    required property PushPermissionViewModel viewModel

    implicitWidth: 420
    implicitHeight: 320

    Text {
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: qsTr("Notifications")
    }
}
