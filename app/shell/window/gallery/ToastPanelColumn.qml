import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Shell.Window

// One scheme's toasts as their panel draws them, over the window they stand on: a plain toast
// and an action toast, each at the top of a panel as wide as a detail column, 8 points down.
WithScreenBackground {
    id: column

    required property int scheme

    Environment.colorScheme: column.scheme
    width: 700
    height: 2 * 96

    Column {
        Repeater {
            model: [
                { id: "t1", message: "Copied", icon: "check_circle", actionLabel: null },
                { id: "t2", message: "Conversation deleted", icon: "trash_2", actionLabel: "Undo" }
            ]
            delegate: Item {
                id: panel
                required property var modelData
                objectName: panel.modelData.actionLabel ? "actionToastPanel" : "plainToastPanel"
                width: column.width
                height: 96

                ToastView {
                    y: 8
                    anchors.horizontalCenter: parent.horizontalCenter
                    toastId: panel.modelData.id
                    toastMessage: panel.modelData.message
                    toastIcon: panel.modelData.icon
                    toastActionLabel: panel.modelData.actionLabel
                    viewModel: null
                }
            }
        }
    }
}
