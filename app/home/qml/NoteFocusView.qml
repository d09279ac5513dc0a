import QtQuick
import Vorla.DesignKit

// The note focus screen, pushed over the home feed: for now only the screen's background.
// Inputs in order: viewModel (the home feed's view model), chatViewModel (the chat screen's).
Item {
    id: root

    required property var viewModel
    required property var chatViewModel

    objectName: "noteFocusView"

    ScreenBackground {}
}
