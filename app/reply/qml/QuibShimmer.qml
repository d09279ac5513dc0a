import QtQuick
import PlatformUI
import Vorla.DesignKit

// A soft light band swept across the letters of `target` (a Text), drawn over it: a band half
// the text's width, clear at its edges and "backgroundColor" at 0.75 in its middle, moved by the
// text's width times `phase`. Only the glyphs light up: the band is the text drawn again in the
// band's colour, in thin slices clipped to the band, each at the band's opacity at that point
// (this needs no shader, so the software renderer draws it too). `phase` runs from -1 to 1.5
// in 1.4 s, linearly, over and over, from the moment the band is shown. Takes no input.
// Inputs in order: target, running.
Item {
    id: root

    property Text target: null
    property bool running: true
    property real phase: -1.0

    readonly property real contentWidth: root.target ? root.target.width : 0
    readonly property real bandWidth: root.contentWidth / 2
    readonly property int slices: 12
    readonly property color bandColor: DesignColors.asset("backgroundColor", Environment.colorScheme)

    objectName: "quibShimmer"
    enabled: false
    Accessible.ignored: true

    NumberAnimation {
        target: root
        property: "phase"
        from: -1.0
        to: 1.5
        duration: 1400
        loops: Animation.Infinite
        running: root.running && root.visible
    }

    Repeater {
        model: root.target ? root.slices : 0
        delegate: Item {
            id: slice
            required property int index
            readonly property real sliceWidth: root.bandWidth / root.slices // qmllint disable unqualified
            // Where the slice sits in the band: 0 at its leading edge, 1 at its trailing one.
            readonly property real middle: (slice.index + 0.5) / root.slices // qmllint disable unqualified
            x: root.contentWidth * root.phase + (root.contentWidth - root.bandWidth) / 2 + slice.index * slice.sliceWidth // qmllint disable unqualified
            width: slice.sliceWidth
            height: root.height // qmllint disable unqualified
            clip: true
            opacity: 0.75 * (1 - Math.abs(2 * slice.middle - 1))

            Text {
                x: -slice.x
                width: root.contentWidth // qmllint disable unqualified
                text: root.target.text // qmllint disable unqualified
                textFormat: root.target.textFormat // qmllint disable unqualified
                font: root.target.font // qmllint disable unqualified
                elide: root.target.elide // qmllint disable unqualified
                color: root.bandColor // qmllint disable unqualified
                Accessible.ignored: true
            }
        }
    }
}
