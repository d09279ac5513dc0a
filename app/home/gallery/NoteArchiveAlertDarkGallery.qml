import QtQuick
import PlatformUI

// The confirmation of archiving a note, dark.
NoteAlertPage {
    scheme: Environment.Dark
    change: "letGo"
}
