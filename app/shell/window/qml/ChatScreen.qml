// The main window's screens are loaded from their files by its screen loader when their place
// comes, in the loader's context: they reach the window (`window`) from there.
// qmllint disable unqualified
import QtQuick
import Vorla.Shell.Window

// The chat pane in the main window, with the host prompt made for it.
ChatPane {
    objectName: "chatPane"
    viewModel: window.viewModel.chatPane
    hostPrompt: window.viewModel.hostPrompt
}
