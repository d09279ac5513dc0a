import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Reply

// One receipt details sheet of the gallery, from a reply's blocks (its first receipt), at the
// top of a 520 × 620 frame.
Item {
    id: sample

    required property int scheme
    required property var blocks

    readonly property var receipt: QuibReplyRules.segments(sample.blocks, "gallery", null)[0].receipts[0]

    Environment.colorScheme: sample.scheme
    width: 520
    height: 620

    Rectangle {
        anchors.fill: parent
        color: DesignColors.asset("backgroundColor", sample.scheme)
    }

    QuibReceiptDetails {
        receipt: sample.receipt
    }
}
