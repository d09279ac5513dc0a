import QtQuick
import QtQuick.Templates as T
import PlatformUI
import LumarUI
import Vorla.DesignKit

// The application's one alert, an in-window modal popup: shown while `text` holds a text (null or
// undefined: hidden), the text shown as plain text under the presenter's optional `title`, with
// one "OK" button in the cancel role, or the presenter's `buttons` (each { title, role }, role
// "cancel", "destructive" or "default", drawn in the presenter's order). Return and Escape press
// the one in the cancel role (none: the last one), as does Command-period. A pressed button first emits
// `action` with its place in `buttons`, then the alert closes and emits `dismiss` once; the
// presenter clears `text`. Another text while it shows (a second failure) is another alert: it
// closes and opens again on that text, heard as it opens, never changed in place unheard. The
// text a button dismissed is not shown again, however late its
// clearing comes (many presenters' cleared text arrives through a queue): the alert opens again
// only once the presenter's text has changed (cleared, or another text). Setting it shown does
// nothing more.
// A text cleared while the alert is still on screen (as it closes, or fades out by the
// presenter's own `exit`) leaves its message as it was until it has gone. Each time it opens
// the keyboard goes to the button Return presses; once it has closed the keyboard goes back to
// the button outside it that kept it through its work as it opened (a step's button whose work
// failed), while that one is shown and enabled (else the window's own rules place it). Assistive technologies read it as
// a dialog named by the title and described by the text (with no title: named by the text).
// Inputs in order: text, onDismiss (the signal `dismiss`), title (none: no title line), buttons,
// onAction (the signal `action`).
T.Popup {
    id: root
    objectName: "errorAlert"

    property var text: null
    signal dismiss()
    property var title: null
    property var buttons: null
    signal action(int index)

    readonly property bool hasText: root.text !== null && root.text !== undefined
    // The presenter's last text, which the message holds while the alert goes once it is cleared.
    property string lastText: ""
    // The presenter's text the person dismissed with a button, held back until the text changes.
    property var dismissedText: null
    onTextChanged: {
        // Read here, not through hasText, which may not have followed the text yet.
        if (root.text !== null && root.text !== undefined)
            root.lastText = String(root.text)
        if (root.dismissedText !== null && root.text !== root.dismissedText)
            root.dismissedText = null
        // Another text while open: presents stays true, so its change does not bring it here.
        if (root.opened)
            Qt.callLater(root.present) // qmllint disable type
    }
    // The alert shows the presenter's text: it has one, and not the one the person dismissed.
    readonly property bool presents: root.hasText && (root.dismissedText === null || root.text !== root.dismissedText)
    readonly property var shownButtons: root.buttons ? root.buttons : [{ title: DesignKit.localized("OK"), role: "cancel" }]
    // The button in the cancel role, else the last one.
    readonly property int cancelIndex: {
        const index = root.shownButtons.findIndex(button => button.role === "cancel")
        return index >= 0 ? index : root.shownButtons.length - 1
    }
    readonly property lumarTheme theme: Lumar.resolve(Environment.theme)
    readonly property int scheme: Environment.colorScheme

    modal: true
    focus: true
    closePolicy: T.Popup.NoAutoClose
    anchors.centerIn: T.Overlay.overlay
    width: 300
    padding: 20
    // The templates leave a popup's size to the style.
    implicitHeight: root.contentHeight + root.topPadding + root.bottomPadding

    // The presenter's text the alert opened on last.
    property string openedText: ""
    // Closing to open again on another text: the keyboard stays with the alert.
    property bool reopening: false
    function present() {
        if (root.presents && !root.opened) {
            root.open()
        } else if (!root.presents && root.visible) {
            root.close()
        } else if (root.presents && root.opened && String(root.text) !== root.openedText) {
            root.reopening = true
            root.close()
            root.open()
            root.reopening = false
        }
    }
    function closeByUser(index) {
        if (!root.visible)
            return
        // Held back before the button's own call: a presenter that answers it with another text
        // opens the alert on that one.
        if (root.hasText)
            root.dismissedText = root.text
        if (index >= 0)
            root.action(index)
        root.close()
        root.dismiss()
    }
    // Once the change that brought the text has run its course: the message line and what
    // assistive technologies read of the alert hold the new text as it opens.
    onPresentsChanged: Qt.callLater(root.present) // qmllint disable type
    Component.onCompleted: {
        if (root.hasText)
            root.lastText = String(root.text)
        root.present()
    }

    // The button outside the alert that kept the keyboard through its work (a step's button whose
    // work failed: the kit's prominent button with `keepsKeyboard`) as the alert opened.
    property Item keyboardBefore: null
    onAboutToShow: {
        root.openedText = root.hasText ? String(root.text) : ""
        if (root.reopening)
            return
        const held = root.parent ? root.parent.Window.activeFocusItem : null
        const keeper = held ? held.parent : null
        // The kit button's own input, which the lint cannot see on an Item.
        root.keyboardBefore = keeper && keeper.keepsKeyboard === true ? held : null // qmllint disable type
    }
    onClosed: {
        if (root.reopening)
            return
        const before = root.keyboardBefore
        root.keyboardBefore = null
        if (before && before.visible && before.enabled && !root.visible)
            before.forceActiveFocus(Qt.OtherFocusReason)
    }

    readonly property bool hasTitle: root.title !== null && root.title !== undefined
    DialogSemantics {
        popup: root
        title: root.hasTitle ? String(root.title) : alertMessage.text // qmllint disable unqualified
        message: root.hasTitle ? alertMessage.text : "" // qmllint disable unqualified
        // The button Return presses.
        firstControl: {
            const delegate = buttonRepeater.count > root.cancelIndex ? buttonRepeater.itemAt(root.cancelIndex) : null // qmllint disable unqualified
            return delegate ? delegate.shownButton : null
        }
    }

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.3)
    }

    background: Rectangle {
        radius: 14
        color: DesignColors.asset("foregroundColor", root.scheme)
        border.color: DesignColors.asset("borderColorSubtle", root.scheme)
        border.width: 0.5
    }

    contentItem: Column { // qmllint disable deferred-property-id
        id: alertContent
        spacing: 16

        Text {
            objectName: "errorAlertTitle"
            width: parent.width
            visible: root.title !== null && root.title !== undefined
            text: visible ? String(root.title) : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: DesignKit.font("Figtree-Bold", 15)
            color: DesignColors.asset("primaryTextColor", root.scheme)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Text {
            id: alertMessage
            objectName: "errorAlertMessage"
            width: parent.width
            text: root.hasText ? String(root.text) : root.lastText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: DesignKit.font("Figtree-Medium", 15)
            color: DesignColors.asset("primaryTextColor", root.scheme)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        // The delegates read the alert's id (Qt 6.4's lint takes it for unqualified).
        // qmllint disable unqualified
        Repeater {
            id: buttonRepeater
            model: root.shownButtons
            delegate: Item {
                id: choice
                required property var modelData
                required property int index
                readonly property bool isCancel: modelData.role === "cancel"
                // Its one button: the cancel one among others is secondary, any other (the one
                // "OK" too) prominent. Only that one is made, so assistive technologies list
                // each button once.
                readonly property Item shownButton: buttonLoader.item as Item

                // The column's, not the parent's: a delegate being removed has none.
                width: alertContent.width
                height: buttonLoader.height

                Loader {
                    id: buttonLoader
                    width: parent.width
                    sourceComponent: !choice.isCancel || !root.buttons ? prominent : secondary
                }
                Component {
                    id: prominent
                    ProminentButton {
                        // The one "OK" keeps its name.
                        objectName: !root.buttons ? "errorAlertOK" : "errorAlertButton" + choice.index
                        title: choice.modelData.title
                        isDestructive: choice.modelData.role === "destructive"
                        onAction: root.closeByUser(choice.index)
                    }
                }
                Component {
                    id: secondary
                    SecondaryButton {
                        objectName: "errorAlertButton" + choice.index
                        title: choice.modelData.title
                        onAction: root.closeByUser(choice.index)
                    }
                }
            }
        }

        // qmllint enable unqualified
        DefaultButtonKeys {
            objectName: "errorAlertReturn"
            active: root.visible
            onTriggered: root.closeByUser(root.cancelIndex)
        }

        CancelKeys {
            objectName: "errorAlertEscape"
            active: root.visible
            onTriggered: root.closeByUser(root.cancelIndex)
        }
    }
}
