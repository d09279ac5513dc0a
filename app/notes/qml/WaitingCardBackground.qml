import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Components
import Vorla.Notes

// The look of what waits for the user's okay, filling its parent: "accent" at 6 % under the
// dashed outline ("secondaryTextColor" at 70 %, 1.5 wide, 5 on and 4 off, butt ends, mitred
// joins), in a rounded rectangle of 16 or a capsule.
// Inputs in order: shape ("rounded" or "capsule").
Item {
    id: root

    property string shape: "rounded"

    readonly property int scheme: Environment.colorScheme

    objectName: "waitingCardBackground"
    anchors.fill: parent

    DashedOutline {
        objectName: "waitingCardOutline"
        anchors.fill: parent
        shape: root.shape
        radius: 16
        fillColor: DesignKit.withOpacity(DesignColors.asset("accent", root.scheme), 0.06)
        color: DesignKit.withOpacity(DesignColors.asset("secondaryTextColor", root.scheme), 0.7)
        lineWidth: 1.5
        dashPattern: NoteStickies.waitingDashes
    }
}
