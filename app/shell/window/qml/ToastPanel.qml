import QtQuick
import LumarUI
import Vorla.Shell.Window

// The toast in the main window's top right corner: the kit's toast over the panel's model,
// fading in and out as the model says. Its button runs the toast's action.
Item {
    id: root
    objectName: "toastPanel"

    required property ToastPanelModel viewModel

    readonly property real margin: 16

    x: parent ? parent.width - width - root.margin : 0
    y: root.margin
    width: parent ? Math.min(toast.implicitWidth, Math.max(0, parent.width - 2 * root.margin)) : toast.implicitWidth
    height: toast.implicitHeight
    visible: root.viewModel.hasToast && opacity > 0
    opacity: root.viewModel.isVisible ? 1 : 0

    Behavior on opacity {
        NumberAnimation {
            duration: root.viewModel.isVisible ? 350 : 250
            easing.type: Easing.OutCubic
        }
    }

    // Made only while a toast is held: without one there is no icon to draw. Qt 6.4's lint takes
    // the component's reads of the panel for unqualified ones.
    // qmllint disable unqualified
    Loader {
        id: toast
        objectName: "toastLoader"
        width: root.width
        active: root.viewModel.hasToast
        sourceComponent: LumarToast {
            objectName: "toastView"
            message: root.viewModel.message
            icon: root.viewModel.icon
            actionTitle: root.viewModel.actionLabel
            action: () => root.viewModel.performAction()
        }
    }
    // qmllint enable unqualified
}
