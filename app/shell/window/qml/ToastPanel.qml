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

    // The area it stands in: the main window's detail column once reported, else the window.
    readonly property rect column: MacToasts.mainColumn
    readonly property bool inColumn: root.column.width > 0
    readonly property real areaX: root.inColumn ? root.column.x : 0
    readonly property real areaWidth: root.inColumn ? root.column.width : (parent ? parent.width : 0)

    x: root.areaX + root.areaWidth - width - root.margin
    y: root.margin
    width: Math.min(toast.implicitWidth, Math.max(0, root.areaWidth - 2 * root.margin))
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
