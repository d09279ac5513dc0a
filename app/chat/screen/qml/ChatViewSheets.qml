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
    readonly property ChatViewState viewState: root.view.viewState // qmllint disable type

    Popup {
        id: report
        objectName: "chatReportSheet"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        visible: root.viewState.feedbackContext !== null && root.viewState.feedbackContext !== undefined
        closePolicy: Popup.CloseOnEscape
        onClosed: root.viewState.closeReport()
    }
}
