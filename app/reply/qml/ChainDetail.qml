import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit

// The explanatory text of an open station or leg: Figtree Regular 13·s, "secondaryTextColor",
// fading in while it moves down from above.
// Inputs in order: text.
Text {
    id: root

    // Whether it fades in and moves down as it appears.
    property bool animatesIn: true
    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme

    objectName: "chainDetail"
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    font: DesignKit.font("Figtree-Regular", 13 * root.s)
    color: DesignColors.asset("secondaryTextColor", root.scheme)

    transform: Translate { id: shift }

    Component.onCompleted: if (root.animatesIn) appear.start()

    ParallelAnimation {
        id: appear
        NumberAnimation { target: root; property: "opacity"; from: 0; to: 1; duration: 250 }
        NumberAnimation { target: shift; property: "y"; from: -8; to: 0; duration: 250 }
    }
}
