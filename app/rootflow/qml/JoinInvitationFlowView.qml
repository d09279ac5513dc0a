import QtQuick
import Vorla.Settings

// The join-a-family flow over the join invitation view model, for now a plain page naming its
// place; it closes only through its sheet.
Item {
    required property JoinInvitationViewModel joinInvitation

    Text {
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: qsTr("Join a family")
    }
}
