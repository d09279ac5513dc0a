import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit

// The sheet of one receipt of the tool trail, 520 wide, under the flow chrome's modal root with
// the close title "Close details" (its close button calls `close`). For now it shows the
// receipt's title.
// Inputs in order: receipt (a receipt map of QuibReplyRules.segments), onClose.
Item {
    id: root

    property var receipt: ({})
    signal close()

    readonly property real s: MacTextSize.scale
    readonly property string title: root.receipt.title ?? ""

    objectName: "quibReceiptDetails"
    implicitWidth: 520
    implicitHeight: 240
    width: 520
    height: 240

    ModalFlowScaffold {
        objectName: "receiptDetailsScaffold"
        anchors.fill: parent
        navigation: FlowChrome.modalRoot("", DesignKit.localized("Close details"), () => root.close())

        Text {
            objectName: "receiptDetailsTitle"
            x: 16
            y: 16 + (parent.Environment.named.macFlowHeaderInset ?? 0) // qmllint disable type
            width: parent.width - 32
            text: root.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: DesignKit.font("Figtree-Bold", 17 * root.s)
            color: DesignColors.asset("primaryTextColor", Environment.colorScheme)
        }
    }
}
