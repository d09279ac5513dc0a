import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Components
import Vorla.Notes

// The paper behind a sticky, filling its parent: a taken note on `notePaper(color)` in the
// sticky outline (corners 4, 4, 18, 4) with a shadow of black at 12 %, blur 6, 4 down; a
// suggested one on the same paper at 72 % under the dashed outline ("secondaryTextColor" at
// 70 %, 1.5 wide, 5 on and 4 off), without a shadow. Family and private notes share the paper.
// Inputs in order: color (a cover colour's name; any other name is purple), isSuggested.
Item {
    id: root

    property string color: "yellow"
    property bool isSuggested: false

    readonly property int scheme: Environment.colorScheme
    readonly property var look: NoteStickies.paper(root.color, root.isSuggested, root.scheme)
    // Room for the shadow outside the paper.
    readonly property real spill: 16

    objectName: "stickyPaper"
    anchors.fill: parent
    z: -1

    NotePaperShape {
        objectName: "stickyPaperFill"
        x: -root.spill
        y: -root.spill
        width: root.width + 2 * root.spill
        height: root.height + 2 * root.spill
        margin: root.spill
        corners: NoteStickies.stickyCorners
        fillColor: DesignKit.withOpacity(root.look.paper, root.look.paperOpacity)
        shadowColor: root.look.hasShadow ? DesignColors.fixed("notePaperShadow", root.scheme) : "transparent"
        shadowRadius: 6
        shadowOffsetY: 4
    }

    DashedOutline {
        objectName: "stickyPaperOutline"
        anchors.fill: parent
        visible: root.look.hasDashedOutline
        shape: "corners"
        corners: NoteStickies.stickyCorners
        color: DesignKit.withOpacity(DesignColors.asset("secondaryTextColor", root.scheme), 0.7)
        lineWidth: 1.5
        dashPattern: NoteStickies.waitingDashes
    }
}
