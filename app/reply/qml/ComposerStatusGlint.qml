import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Reply

// The glint that sweeps once across the composer's status pill at each change of `seals`: a
// horizontal gradient clear → "accent" at 0.25 → clear, moved by `phase` widths, from −1 (wholly
// left) to +1 (wholly right) over 0.9 s, ease-in-out. Takes no clicks; hidden from accessibility.
// Inputs in order: seals.
Item {
    id: root

    property int seals: 0
    property real phase: -1
    // How many sweeps have started.
    property int sweeps: 0
    readonly property int scheme: Environment.colorScheme
    readonly property color accent: DesignColors.asset("accent", root.scheme)

    objectName: "composerStatusGlint"
    Accessible.ignored: true
    enabled: false

    onSealsChanged: {
        root.sweeps += 1
        sweep.restart()
    }

    Rectangle {
        objectName: "composerStatusGlintGradient"
        x: root.phase * root.width
        width: root.width
        height: root.height
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 0.5; color: Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.25) }
            GradientStop { position: 1; color: "transparent" }
        }
    }

    SequentialAnimation {
        id: sweep
        objectName: "composerStatusGlintSweep"
        PropertyAction { target: root; property: "phase"; value: -1 }
        NumberAnimation {
            target: root; property: "phase"; to: 1; duration: 900
            easing.type: Easing.InOutQuad
        }
    }
}
