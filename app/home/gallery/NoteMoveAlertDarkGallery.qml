import QtQuick
import PlatformUI

// The confirmation of moving a note with two chats to the family, dark.
NoteAlertPage {
    scheme: Environment.Dark
    change: "moveToFamily"
}
