import QtQuick
import Vorla.Composer.Bar

// The home's chat bar at the foot of the feed and of the note screen: for now the chat's
// composer bar alone, handed the same view model, idle placeholder and drop action (the chips
// of running and ready replies above it are the feed's to add).
// Inputs in order: viewModel (the chat screen's), idlePlaceholder ("" for the composer's own),
// onDropFiles (null: the view model attaches dropped files).
Item {
    id: root

    required property var viewModel
    property string idlePlaceholder: ""
    property var onDropFiles: null

    objectName: "homeChatBar"
    implicitHeight: bar.implicitHeight

    ChatComposerBar {
        id: bar
        width: root.width
        viewModel: root.viewModel
        idlePlaceholder: root.idlePlaceholder
        onDropFiles: root.onDropFiles // qmllint disable unqualified
    }
}
