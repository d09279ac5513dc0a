import QtQuick
import QtQuick.Templates as T
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Reply

// The composer's one-word answer to "is the way to my host secure right now": the status pill
// of `chain` in a plain button that opens the secure-chain sheet (`showsChain`, the input bar's).
// Read as "Connection", the status label and the model ("Secure, Private AI"), with the hint
// "Shows how your chat stays private". Each time the chip comes into view it asks for an
// unforced check (`check(false)`); the sheet's "Check again" asks with force.
// Inputs in order: modelLabel, effortLabel, brand, chain, onCheck, reportURL, showsChain.
T.AbstractButton {
    id: root

    property string modelLabel: "Private AI"
    property var effortLabel: null
    property var brand: null
    property SecureChainView chain: SecureChainView {}
    signal check(bool force)
    property var reportURL: null
    property bool showsChain: false

    readonly property string accessibilityValue: ChainRules.chipAccessibilityValue(root.chain.status, root.modelLabel, root.effortLabel)
    readonly property string accessibilityHint: DesignKit.localized("Shows how your chat stays private")
    // Whether the chip is on screen: each time it becomes so, one unforced check.
    readonly property bool onScreen: root.visible && root.Window.window !== null && root.Window.visibility !== Window.Hidden

    objectName: "composerTrustChip"
    padding: 0
    // Reached by Tab, never by a click: a click leaves the keyboard in the composer's text, and
    // the chain's sheet gives it back there when it closes.
    focusPolicy: Qt.TabFocus
    implicitWidth: pill.implicitWidth
    implicitHeight: pill.implicitHeight

    Accessible.role: Accessible.Button
    Accessible.name: DesignKit.localized("Connection")
    Accessible.description: DesignKit.sentences([root.accessibilityValue, root.accessibilityHint])

    // Whether this coming into view has been announced with its check.
    property bool announced: false

    onOnScreenChanged: {
        if (!root.onScreen) {
            root.announced = false
        } else if (!root.announced) {
            root.announced = true
            root.check(false)
        }
    }
    Component.onCompleted: {
        if (root.onScreen && !root.announced) {
            root.announced = true
            root.check(false)
        }
    }
    onClicked: root.showsChain = true

    contentItem: ComposerStatusPill { // qmllint disable deferred-property-id
        id: pill
        objectName: "composerStatusPill"
        status: root.chain.status
    }

    // The sheet, in the window, while `showsChain` holds.
    T.Popup {
        id: sheet
        objectName: "secureChainPopup"
        // Named for assistive technologies by its headline, which follows the chain ("Private
        // from end to end", "Reconnecting to your host"): its page has no title of its own.
        SheetAccessibleName { popup: sheet; title: root.chain.headlineTitle }
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        // It takes the keyboard as it opens (its first stop), and gives it back as it closes.
        focus: true
        padding: 0
        width: 520
        height: 620
        visible: root.showsChain
        closePolicy: T.Popup.CloseOnEscape
        onClosed: root.showsChain = false

        T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.3) }
        background: Rectangle {
            radius: 16
            color: "transparent"
        }

        contentItem: Loader {
            objectName: "secureChainLoader"
            // Made anew each time it is presented: details closed, no alert.
            active: sheet.visible
            sourceComponent: SecureChainSheet {
                chain: root.chain // qmllint disable unqualified
                modelLabel: root.modelLabel // qmllint disable unqualified
                effortLabel: root.effortLabel // qmllint disable unqualified
                brand: root.brand // qmllint disable unqualified
                reportURL: root.reportURL // qmllint disable unqualified
                onCheck: root.check(true) // qmllint disable unqualified
                onClose: root.showsChain = false // qmllint disable unqualified
            }
        }
    }
}
