import QtQuick
import Vorla.Shell
import Vorla.DesignKit

// The disconnect control of one account. Beside a primary action: a destructive text button
// "Disconnecting…" while disconnecting, else "Disconnect" (Figtree SemiBold 20 × s), disabled by
// `isDisabled`, centred in the full width. Alone: a destructive prominent button "Disconnect"
// (its loading state while disconnecting), at most 320 wide and centred, the whole button
// disabled (no input, drawn disabled) by `isDisabled`. A click calls `action`.
// Inputs in order: besidePrimaryAction, isDisconnecting, isDisabled, action.
Item {
    id: root

    property bool besidePrimaryAction: false
    property bool isDisconnecting: false
    property bool isDisabled: false
    property var action: null

    objectName: "connectorDisconnectButton"
    width: parent ? parent.width : implicitWidth
    implicitWidth: root.besidePrimaryAction ? textButton.implicitWidth : prominent.implicitWidth
    implicitHeight: root.besidePrimaryAction ? textButton.implicitHeight : prominent.implicitHeight

    TextButton {
        id: textButton
        objectName: "disconnectTextButton"
        visible: root.besidePrimaryAction
        anchors.horizontalCenter: parent.horizontalCenter
        title: root.isDisconnecting ? DesignKit.localized("Disconnecting…") : DesignKit.localized("Disconnect")
        isDisabled: root.isDisabled
        keepsKeyboard: true
        font: DesignKit.font("Figtree-SemiBold", 20 * MacTextSize.scale)
        isDestructive: true
        isInline: false
        onAction: {
            // `action` is the caller's function, when there is one.
            if (typeof root.action === "function") root.action() // qmllint disable type
        }
    }

    ProminentButton {
        id: prominent
        objectName: "disconnectProminentButton"
        visible: !root.besidePrimaryAction
        width: root.width
        enabled: !root.isDisabled
        title: DesignKit.localized("Disconnect")
        isLoading: root.isDisconnecting
        isDisabled: false
        isDestructive: true
        isDefault: false
        capsWidth: true
        onAction: {
            // `action` is the caller's function, when there is one.
            if (typeof root.action === "function") root.action() // qmllint disable type
        }
    }
}
