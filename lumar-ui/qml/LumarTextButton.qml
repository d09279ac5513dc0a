import QtQuick
import QtQuick.Templates as T
import PlatformUI
import LumarUI

// The kit's text-only action: `title` in `title3` and the palette's `actionText`, no bezel or
// background, padded by `extraSmall` at the sides, at least `controlMinHeight` tall. The kit
// dims nothing when disabled; the kit style fades the title's colour instead. Spoken as
// `accessibleName`, the caller's `Accessible.name` or else the title unless given (a title that
// counts down names the button once), with `accessibleDescription`, the caller's
// `Accessible.description` unless given, as its hint: both are the shown button's, this item none
// of a reader's own. With `heard` false a reader meets none of it (a button that another lies over
// and speaks for). With `keepsKeyboard`, a button that holds the keyboard as it is disabled (the
// work its press began) keeps it, drawn disabled and doing nothing, until the keyboard leaves: the
// keyboard is not let go to wherever the window puts it meanwhile, as the prominent button's.
// While `isLoading` (the work its press began runs) it takes no press and is described with the
// kit's "Loading" instead, as the prominent button is: a reader hears it at work.
// Inputs in order: title, isDisabled, action, accessibleName, accessibleDescription; heard,
// keepsKeyboard, isLoading.
Item {
    id: root

    property string title
    property bool isDisabled: false
    property string accessibleName: root.Accessible.name !== "" ? root.Accessible.name : root.title
    property string accessibleDescription: root.Accessible.description
    property bool heard: true
    property bool keepsKeyboard: false
    property bool isLoading: false
    // Neither disabled nor at work: presses act.
    readonly property bool atRest: !root.isDisabled && !root.isLoading
    // The button held the keyboard when last looked at (it keeps it as it is disabled).
    property bool heldKeyboard: false
    signal action()

    readonly property lumarTheme theme: Lumar.resolve(Environment.theme)
    readonly property lumarPalette colors: root.theme.paletteFor(Environment.colorScheme)

    Accessible.ignored: true
    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    T.AbstractButton {
        id: button
        objectName: "textButton"
        anchors.fill: parent
        enabled: root.atRest || (root.keepsKeyboard && root.heldKeyboard)
        // Let go only once the keyboard has left: an arrangement that moves the button hands
        // it the keyboard back at once (and a disabled button could take it back no more).
        onActiveFocusChanged: {
            if (button.activeFocus)
                root.heldKeyboard = true
            else
                keyboardLeaves.restart()
        }
        horizontalPadding: root.theme.layout.extraSmall
        verticalPadding: 0
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: Math.max(root.theme.layout.controlMinHeight, implicitContentHeight)
        Accessible.role: Accessible.Button
        Accessible.ignored: !root.heard
        Accessible.name: root.accessibleName
        Accessible.description: root.isLoading ? Lumar.text("Loading") : root.accessibleDescription

        contentItem: Text {
            objectName: "textButtonLabel"
            text: root.title
            textFormat: Text.PlainText
            font: root.theme.typography.title3
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: button.enabled && root.atRest ? root.colors.actionText : LumarStyle.disabledContent(root.colors.actionText)
            Accessible.ignored: true
        }

        background: Rectangle {
            radius: root.theme.layout.small
            color: LumarStyle.stateLayer(root.colors.actionText, button.pressed && root.atRest, button.hovered && root.atRest)
        }

        onClicked: {
            if (root.atRest)
                root.action()
        }
    }

    Timer {
        id: keyboardLeaves
        interval: 0
        onTriggered: root.heldKeyboard = button.activeFocus
    }
}
