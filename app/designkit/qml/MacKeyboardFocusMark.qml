import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.DesignKit

// The window's keyboard-focus mark (put one in each window): the accent ring of
// MacFocusRingOverlay around the control the keyboard reached by Tab or Shift+Tab, drawn over
// everything in the window, sheets and popups included, but only inside the layer the control
// lies in (its scrolling view, its sheet), while the window is active (MacKeyboardFocusTracker
// says which control, where, its corners and its layer's bounds). It takes no input. A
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

    // Drawn in the window's overlay, above sheets and popups (here until the mark is in a window),
    // cut to the layer the control lies in (its scrolling view, its sheet) and the ring's width
    // around it. Never a target of the pointer: lying over a modal sheet, it was the item the
    // overlay found under a wheel turn, one outside the sheet, so the sheet held the turn back
    // and no list in it scrolled while a control of it was ringed.
    Item {
        objectName: "keyboardFocusClip"
        parent: root.Window.window !== null ? ((root.Overlay.overlay as Item) ?? root) : root
        enabled: false
        z: 1000000
        visible: tracker.target !== null
        clip: true
        x: tracker.clip.x
        y: tracker.clip.y
        width: tracker.clip.width
        height: tracker.clip.height

        MacFocusRingOverlay {
            objectName: "keyboardFocusRing"
            x: tracker.rect.x - tracker.clip.x
            y: tracker.rect.y - tracker.clip.y
            width: tracker.rect.width
            height: tracker.rect.height
            isFocused: tracker.target !== null
            cornerRadius: tracker.radius
        }
    }
}
