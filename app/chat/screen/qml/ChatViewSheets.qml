pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.DesignKit
import Vorla.Chat
import Vorla.Chat.Screen

// The chat view's report sheet, in front of the screen: while the view's state has a report
// context, the feedback sheet in report mode for it (a new context makes a new sheet). Closing it
// in any way (its close button, a sent report, Escape) consumes the context.
Item {
    id: root

    required property Item view
    readonly property ChatViewState viewState: root.view.viewState // qmllint disable type
    readonly property var context: root.viewState.feedbackContext

    // What the sheet calls to dismiss itself.
    QtObject {
        id: presenter
        function dismiss() { report.close() }
    }

    Popup {
        id: report
        objectName: "chatReportSheet"
        // Named for assistive technologies after the page it shows.
        SheetAccessibleName { popup: report }
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        padding: 0
        visible: root.context !== null && root.context !== undefined
        closePolicy: Popup.CloseOnEscape
        onClosed: root.viewState.closeReport()
        background: Rectangle {
            radius: 16
            color: DesignColors.asset("backgroundColor", Environment.colorScheme)
            border.width: 0.5
            border.color: DesignColors.asset("borderColorSubtle", Environment.colorScheme)
        }

        contentItem: Item { // qmllint disable deferred-property-id
            id: holder
            implicitWidth: sheets.count > 0 ? sheets.itemAt(0).implicitWidth : 0
            implicitHeight: sheets.count > 0 ? sheets.itemAt(0).implicitHeight : 0
            Component.onCompleted: holder.Environment.named.dismiss = presenter

            // One sheet per context: its id is the item's identity.
            Repeater {
                id: sheets
                model: root.context ? [root.context.id] : [] // qmllint disable type

                FeedbackSheet {
                    objectName: "chatReportFeedbackSheet"
                    responseReportContext: root.viewState.reportContext
                }
            }
        }
    }
}
