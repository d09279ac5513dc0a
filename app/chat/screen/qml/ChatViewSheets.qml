import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.Chat
import Vorla.Chat.Screen

// The chat view's alerts and sheets, in front of the screen: the report sheet while the view's
// state has a report context (closing it in any way consumes the context).
Item {
    id: root

    required property Item view
    readonly property ChatViewState state: root.view.state // qmllint disable type

    Popup {
        id: report
        objectName: "chatReportSheet"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        visible: root.state.feedbackContext !== null && root.state.feedbackContext !== undefined
        closePolicy: Popup.CloseOnEscape
        onClosed: root.state.closeReport()
    }
}
