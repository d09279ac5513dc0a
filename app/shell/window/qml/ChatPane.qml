// The chat pane: the shown conversation's rows and the input bar, or the host card while the
// family's host is not ready.
import QtQuick
import Vorla.Settings
import Vorla.Shell.Window

Item {
    id: pane
    required property ChatPaneViewModel viewModel
    required property FamilyHostPromptViewModel hostPrompt
}
