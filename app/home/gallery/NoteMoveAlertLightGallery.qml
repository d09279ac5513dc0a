import QtQuick
import PlatformUI

// The confirmation of moving a note with two chats to the family, light.
NoteAlertPage {
    scheme: Environment.Light
    change: "moveToFamily"
}
