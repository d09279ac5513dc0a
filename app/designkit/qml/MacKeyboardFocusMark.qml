import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.DesignKit

// The window's keyboard-focus mark (put one in each window): the accent ring of
// MacFocusRingOverlay around the control the keyboard reached by Tab or Shift+Tab, drawn over
// everything in the window, sheets and popups included, while the window is active
// (MacKeyboardFocusTracker says which control, where, and its corners). It takes no input. A
// marked button acts on Return as on Space.
Item {
    id: root
    objectName: "keyboardFocusMark"

    readonly property alias target: tracker.target

    enabled: false

    MacKeyboardFocusTracker {
        id: tracker
        window: root.Window.window
    }

    // Drawn in the window's overlay, above sheets and popups (here until the mark is in a window).
    MacFocusRingOverlay {
        objectName: "keyboardFocusRing"
        parent: (Overlay.overlay as Item) ?? root
        z: 1000000
        x: tracker.rect.x
        y: tracker.rect.y
        width: tracker.rect.width
        height: tracker.rect.height
        visible: tracker.target !== null
        isFocused: tracker.target !== null
        cornerRadius: tracker.radius
    }
}
