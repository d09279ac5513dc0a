import QtQuick
import PlatformUI
import Vorla.Shell.Window

// The toast container: the current toast at the top of its area, centred, while the view model
// holds a toast and shows it. Each toast is a view of its own, keyed by its id: a new toast
// replaces the view (the old one leaves while the new one enters), moving in from and out to
// the top edge with a fade, on a 0.35 s spring in and a 0.25 s spring out, neither overshooting.
// `onToastFrameChange(id, rect)` hears the shown toast's frame on the screen on every change,
// and `(id, null)` when its view goes. The view model is the container's own and follows the
// toasts while the container lives.
Item {
    id: container
    objectName: "toastContainer"

    // (id, rect or null); may be left null.
    property var onToastFrameChange: null // qmllint disable unqualified
    readonly property ToastContainerViewModel viewModel: ToastContainerViewModel {}
    // The id of the toast on screen, "" while none shows.
    readonly property string shownId: container.viewModel.hasToast && container.viewModel.isVisible
                                      ? container.viewModel.toastId : ""
    // The view of the toast on screen.
    property Item current: null

    Component.onCompleted: container.viewModel.observe()
    Component.onDestruction: container.viewModel.stopObserving()

    onShownIdChanged: {
        if (container.current)
            container.current.leaving = true
        container.current = container.shownId === "" ? null : slot.createObject(container, {
            "toastId": container.viewModel.toastId,
            "toastMessage": container.viewModel.message,
            "toastIcon": container.viewModel.icon,
            "toastActionLabel": container.viewModel.actionLabel
        })
    }

    // Qt 6.4's lint takes the component's reads of the container for unqualified ones.
    // qmllint disable unqualified
    Component {
        id: slot

        Item {
            id: entry
            objectName: "toastEntry"

            required property string toastId
            required property string toastMessage
            required property string toastIcon
            required property var toastActionLabel
            property bool leaving: false
            property bool entered: false
            // Its frame on the screen.
            readonly property rect screenFrame: {
                const w = entry.Window.window
                const at = entry.mapToItem(null, 0, 0)
                return Qt.rect(at.x + (w ? w.x : 0) + toast.x, at.y + (w ? w.y : 0), toast.width, toast.height)
            }

            width: container.width
            height: toast.implicitHeight
            y: entry.entered && !entry.leaving ? 0 : -entry.height
            opacity: entry.entered && !entry.leaving ? 1 : 0

            Behavior on y {
                NumberAnimation {
                    duration: entry.leaving ? Springs.duration(0.25, 1.0) : Springs.duration(0.35, 1.0)
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: entry.leaving ? Springs.bezierCurve(0.25, 1.0) : Springs.bezierCurve(0.35, 1.0)
                }
            }
            Behavior on opacity {
                NumberAnimation {
                    id: fade
                    duration: entry.leaving ? Springs.duration(0.25, 1.0) : Springs.duration(0.35, 1.0)
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: entry.leaving ? Springs.bezierCurve(0.25, 1.0) : Springs.bezierCurve(0.35, 1.0)
                }
            }

            Component.onCompleted: entry.entered = true
            onScreenFrameChanged: {
                if (!entry.leaving && typeof container.onToastFrameChange === "function")
                    container.onToastFrameChange(entry.toastId, entry.screenFrame)
            }
            onLeavingChanged: {
                if (typeof container.onToastFrameChange === "function")
                    container.onToastFrameChange(entry.toastId, null)
                entry.destroy(Springs.duration(0.25, 1.0))
            }

            ToastView {
                id: toast
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(toast.implicitWidth, container.width)
                toastId: entry.toastId
                toastMessage: entry.toastMessage
                toastIcon: entry.toastIcon
                toastActionLabel: entry.toastActionLabel
                viewModel: container.viewModel
            }
        }
    }
    // qmllint enable unqualified
}
