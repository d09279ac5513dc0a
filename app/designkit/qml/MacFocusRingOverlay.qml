import QtQuick
import QtQuick.Window
import Vorla.DesignKit
import PlatformUI

// The application's keyboard-focus ring over a control (fill the control with it): while
// `isFocused` and the window is the active (key) window, a rounded rectangle of `cornerRadius`
// the control's size, its 2-point "accent" border drawn inside the edge. It takes no input.
// Inputs in order: isFocused, cornerRadius.
Item {
    id: root
    objectName: "focusRingOverlay"

    property bool isFocused: false
    property real cornerRadius: 10

    readonly property bool shown: root.isFocused && root.Window.active

    enabled: false

    Rectangle {
        objectName: "focusRing"
        anchors.fill: parent
        visible: root.shown
        radius: root.cornerRadius
        color: "transparent"
        border.color: DesignColors.asset("accent", Environment.colorScheme)
        border.width: 2
    }
}
