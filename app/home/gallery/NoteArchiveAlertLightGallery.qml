import QtQuick
import PlatformUI

// The confirmation of archiving a note, light.
NoteAlertPage {
    scheme: Environment.Light
    change: "letGo"
}
