import QtQuick
import QtQuick.Templates as T
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit

// The close ("ic_x") or back button at the leading edge of a sheet header: a MacHeaderIcon of
// `iconName`, spoken as `title`. A click, Escape and Command-period (Ctrl+.) in its layer go
// through one rule (FlowChrome.backButtonCallsBack): a close button always calls `back`; a back
// button ignores Command-period, so it closes a sheet but never steps back. While enabled, a
// back button (never a close button) also offers `back` to the menu's "Back" command. Tab
// reaches it, a click does not take the keyboard: a screen reader hears only where the keyboard
// rests once the step or sheet is gone, and the control given it back shows no ring after a click.
// Inputs in order: onBack (the signal `back`), iconName, title; `enabled` from its ancestors.
T.AbstractButton {
    id: root
    objectName: "macBackButton"

    property string iconName: "ic_chevron_left"
    property string title
    signal back()

    implicitWidth: 36
    implicitHeight: 36
    padding: 0
    focusPolicy: Qt.TabFocus
    containmentMask: CircleHitShape { target: root }
    Accessible.role: Accessible.Button
    Accessible.name: root.title

    background: MacKeyWindowActionReader {
        objectName: "backButtonMenuOffer"
        command: MacKeyWindowAction.flowBack
        action: FlowChrome.backButtonOffersBack(root.iconName, root.enabled) ? function() { root.back() } : undefined
    }

    contentItem: MacHeaderIcon {
        icon: root.iconName
        pressed: root.pressed
        hovered: root.hovered

        CancelKeys {
            objectName: "backButtonKeys"
            active: root.enabled
            onTriggered: (key, flags) => {
                if (FlowChrome.backButtonCallsBack(root.iconName, true, key, flags))
                    root.back()
            }
        }
    }

    onClicked: {
        if (FlowChrome.backButtonCallsBack(root.iconName, false, 0, 0))
            root.back()
    }
}
