import QtQuick
import Vorla.DesignKit
import Vorla.Home
import Vorla.Shell

// The failure alerts of one home layer, presented only while `isActive` (the layer is in front):
// "Couldn’t send" with the chat's send failure, whose closing dismisses the failure and puts the
// focus in the chat input, and "Couldn’t update this note" with "Your change didn’t save. Check
// your connection and try again.", whose closing dismisses the note's failure. Each is its own
// alert with one "OK"; the dismissal runs as it closes, never as it shows (the alert does not show
// the failure the person dismissed again while the chat's clearing of it is on its way).
// Inputs in order: feed, chat, isActive; `layerName` names the item ("<layer>Alerts") and its
// alerts ("<layer>SendAlert", "<layer>NoteAlert").
Item {
    id: root

    required property var feed
    required property var chat
    property bool isActive: false
    property string layerName: "home"

    readonly property var sendFailure: root.chat.uiState.sendFailure // qmllint disable type

    // The failure the send alert presents, which it says as it opens: the composer's failure
    // line leaves it to the alert.
    readonly property string presentedFailure: sendAlert.presents ? String(sendAlert.text) : ""
    onPresentedFailureChanged: MacAnnouncer.present(root, root.presentedFailure)
    Component.onCompleted: MacAnnouncer.present(root, root.presentedFailure)

    objectName: root.layerName + "Alerts"
    width: 0
    height: 0

    ErrorAlert {
        id: sendAlert
        objectName: root.layerName + "SendAlert"
        title: DesignKit.localized("Couldn’t send")
        text: root.isActive && typeof root.sendFailure === "string" ? root.sendFailure : null
        onDismiss: HomeScreenActions.dismissSendFailure(root.chat)
    }

    ErrorAlert {
        objectName: root.layerName + "NoteAlert"
        title: DesignKit.localized("Couldn’t update this note")
        text: root.isActive && root.feed.noteUpdateFailed
              ? DesignKit.localized("Your change didn’t save. Check your connection and try again.") : null
        onDismiss: HomeScreenActions.dismissNoteUpdateFailure(root.feed)
    }
}
