import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Family

// The two actions of the share and sent screens, in order: a prominent button, then a text
// button in Figtree SemiBold 20. An action that shares does nothing itself, is heard by no reader
// and is no stop of the Tab loop: the share menu for `link` ("Share
// link") lies over it, centred on the visible button, takes its clicks and is the one stop; a
// link that does not parse leaves it inert and disabled. The other action is "Done". Private to
// the invite screens.
// Inputs: content (InviteScreens' hero map), link; the signal `done`.
Column {
    id: root

    property var content: ({})
    property string link
    signal done()

    readonly property bool canShare: InviteScreens.canShare(root.link)
    readonly property real s: MacTextSize.scale
    readonly property var primary: root.content.primary
    readonly property var secondary: root.content.secondary

    width: parent ? parent.width : implicitWidth
    spacing: 12

    Item {
        width: parent.width
        height: primaryButton.height

        ProminentButton {
            id: primaryButton
            objectName: root.primary.shares ? "inviteShareLinkButton" : "inviteDoneButton"
            width: parent.width
            title: root.primary.title
            icon: root.primary.icon
            subtitle: null
            isLoading: false
            isDisabled: root.primary.shares && !root.canShare
            isDestructive: false
            isDefault: root.primary.isDefault
            capsWidth: true
            heard: !(root.primary.shares && root.canShare)
            onAction: {
                if (!root.primary.shares)
                    root.done()
            }
        }
        MacShareButton {
            objectName: "inviteShareTarget"
            visible: root.primary.shares && root.canShare
            anchors.centerIn: primaryButton
            width: Math.min(320, primaryButton.width)
            height: primaryButton.height
            text: () => root.link
            accessibleName: "Share link"
            // The button it lies over leaves the Tab loop: this is the one stop.
            FocusChain.covers: true
            Rectangle { anchors.fill: parent; color: "transparent" }
        }
    }

    Item {
        width: parent.width
        height: secondaryButton.height

        TextButton {
            id: secondaryButton
            objectName: root.secondary.shares ? "inviteShareLinkButton" : "inviteDoneButton"
            width: parent.width
            title: root.secondary.title
            isDisabled: root.secondary.shares && !root.canShare
            font: DesignKit.font("Figtree-SemiBold", 20 * root.s)
            isDestructive: false
            isInline: false
            heard: !(root.secondary.shares && root.canShare)
            onAction: {
                if (!root.secondary.shares)
                    root.done()
            }
        }
        MacShareButton {
            objectName: "inviteShareTarget"
            visible: root.secondary.shares && root.canShare
            anchors.fill: secondaryButton
            text: () => root.link
            accessibleName: "Share link"
            FocusChain.covers: true
            Rectangle { anchors.fill: parent; color: "transparent" }
        }
    }
}
