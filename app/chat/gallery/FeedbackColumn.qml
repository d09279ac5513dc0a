import QtQuick
import QtQuick.Templates as T
import PlatformUI
import Vorla.DesignKit
import Vorla.Chat
import Vorla.Chat.Samples

// One scheme's worth of the feedback sheet, for the gallery: a reply's report with a reason
// chosen, a note and the diagnostics shown, and general feedback for a conversation, each in a
// parent "window" of its own.
WithScreenBackground {
    id: column

    required property int scheme
    readonly property string suffix: column.scheme === Environment.Dark ? "Dark" : "Light"

    Environment.colorScheme: column.scheme
    width: 500

    component SheetPopup: T.Popup {
        modal: false
        closePolicy: T.Popup.NoAutoClose
        padding: 0
        // The templates leave a popup's size to the style: here it is its sheet's.
        implicitWidth: contentWidth
        implicitHeight: contentHeight
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 2 : 0
        background: Rectangle {
            radius: 16
            color: DesignColors.asset("backgroundColor", column.scheme)
            border.color: DesignColors.asset("borderColorSubtle", column.scheme)
        }
    }

    SampleFeedback { id: report }
    SampleFeedback { id: general }

    Rectangle {
        id: reportParent
        x: 10
        y: 10
        width: 480
        height: 960
        color: DesignKit.withOpacity(DesignColors.asset("primaryTextColor", column.scheme), 0.08)

        SheetPopup {
            parent: reportParent
            visible: true

            FeedbackSheet {
                objectName: "feedbackReport" + column.suffix
                viewModel: report.viewModel
                responseReportContext: report.reply
                showsMetadata: true
                Component.onCompleted: Qt.callLater(() => report.fill("", "It named a closed restaurant.", 2, false)) // qmllint disable type
            }
        }
    }

    Rectangle {
        id: generalParent
        x: 10
        y: 980
        width: 480
        height: 620
        color: DesignKit.withOpacity(DesignColors.asset("primaryTextColor", column.scheme), 0.08)

        SheetPopup {
            parent: generalParent
            visible: true

            FeedbackSheet {
                objectName: "feedbackGeneral" + column.suffix
                viewModel: general.viewModel
                conversation: "c1"
                Component.onCompleted: Qt.callLater(() => general.fill("ada@example.com", "Let me pin a chat to the top.", -1, true)) // qmllint disable type
            }
        }
    }
}
