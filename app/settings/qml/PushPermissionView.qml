import QtQuick
import Vorla.Settings

// The notification-permission sheet's content over its view model: the content drawn with the
// view model's isRequesting; "Turn on notifications" and "Not now" are one call each. Neither
// changes the view model: the sheet closes when the flow goes back to IDLE.
// Inputs: viewModel (observed, not owned).
Item {
    id: root
    objectName: "pushPermissionView"

    required property PushPermissionViewModel viewModel

    implicitWidth: content.implicitWidth
    implicitHeight: content.implicitHeight

    PushPermissionContent {
        id: content
        anchors.centerIn: parent
        isRequesting: root.viewModel.isRequesting
        onEnable: root.viewModel.enableNotifications()
        onSkip: root.viewModel.skipNotifications()
    }
}
