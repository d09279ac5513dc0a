import QtQuick
import Vorla.DesignKit

// The prominent button that takes a connector into a chat: "Use @<name> in chat" when that
// title's ideal width fits the width it is offered (at most 320, centred in the full width),
// else "Use in chat" (also when neither fits). A click calls `action`.
// Inputs in order: name, action.
Item {
    id: root

    property string name
    property var action: null

    readonly property real offered: Math.min(320, root.width)
    readonly property string longTitle: DesignKit.localized("Use @%1 in chat").arg(root.name)
    readonly property bool longFits: longProbe.implicitWidth <= root.offered

    objectName: "connectorUseInChatButton"
    width: parent ? parent.width : implicitWidth
    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    // Measures the long title's ideal width: laid out (a hidden one would measure nothing),
    // never drawn, spoken or clicked.
    ProminentButton {
        id: longProbe
        objectName: "useInChatProbe"
        opacity: 0
        enabled: false
        heard: false
        title: root.longTitle
    }

    ProminentButton {
        id: button
        objectName: "useInChatButton"
        width: root.offered
        anchors.horizontalCenter: parent.horizontalCenter
        title: root.longFits ? root.longTitle : DesignKit.localized("Use in chat")
        isLoading: false
        isDisabled: false
        isDestructive: false
        isDefault: false
        capsWidth: false
        onAction: {
            // `action` is the caller's function, when there is one.
            if (typeof root.action === "function") root.action() // qmllint disable type
        }
    }
}
