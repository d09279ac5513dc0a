import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Notes

// "Update waiting" (Figtree Regular 11 × s, the note ink) inset 8 at the sides and 4 above and
// below, in a clear capsule under the waiting look's dashed outline: the same on every paper.
Item {
    id: root

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme

    objectName: "updateWaitingChip"
    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 8

    DashedOutline {
        objectName: "updateWaitingOutline"
        anchors.fill: parent
        shape: "capsule"
        color: DesignKit.withOpacity(DesignColors.asset("secondaryTextColor", root.scheme), 0.7)
        lineWidth: 1.5
        dashPattern: NoteStickies.waitingDashes
    }

    Text {
        id: label
        objectName: "updateWaitingText"
        x: 8
        y: 4
        text: DesignKit.localized("Update waiting")
        textFormat: Text.PlainText
        font: DesignKit.font("Figtree-Regular", 11 * root.s)
        color: DesignColors.fixed("noteText", root.scheme)
        Accessible.ignored: true
    }
}
