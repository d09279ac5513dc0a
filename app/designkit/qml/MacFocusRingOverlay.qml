import QtQuick
import QtQuick.Window
import Vorla.DesignKit
import PlatformUI

// The application's keyboard-focus ring over a control (fill the control with it): while
// `isFocused` and the window is the active (key) window, a 2-point "accent" ring drawn just
// outside the control's edge, its corners `cornerRadius` grown by the ring, with a 1-point line
// of the window's background between the ring and the control, so the ring shows on a control
// filled with the accent as on any other, in light and dark colours. It takes no input.
// Inputs in order: isFocused, cornerRadius.
Item {
    id: root
    objectName: "focusRingOverlay"

    property bool isFocused: false
    property real cornerRadius: 10

    // The window's own state (read from the window, not the attached value, which an item that
    // moves into the window's overlay may not see change).
    readonly property bool shown: root.isFocused && root.Window.window !== null && root.Window.window.active
    // How far the ring stands outside the control's edge: the line and the ring.
    readonly property real outset: 3

    enabled: false

    Rectangle {
        objectName: "focusRing"
        anchors.fill: parent
        anchors.margins: -root.outset
        visible: root.shown
        radius: root.cornerRadius > 0 ? root.cornerRadius + root.outset : 0
        color: "transparent"
        border.color: DesignColors.asset("accent", root.Environment.colorScheme)
        border.width: 2

        Rectangle {
            objectName: "focusRingLine"
            anchors.fill: parent
            anchors.margins: 2
            radius: Math.max(0, parent.radius - 2)
            color: "transparent"
            border.color: DesignColors.asset("backgroundColor", root.Environment.colorScheme)
            border.width: 1
        }
    }
}
