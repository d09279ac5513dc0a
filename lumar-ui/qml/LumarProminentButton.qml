import QtQuick
import PlatformUI
import LumarUI

// The kit's primary action: a filled capsule as wide as offered and at least `controlMinHeight`
// high, in the palette's `primaryButton` (its `error` when destructive), showing the icon and
// `title` side by side with `subtitle` below, or only the spinner while loading. A tap plays one
// light impact, then emits `action`; taps do nothing while disabled or loading. `hint` is read
// out after the title (not while loading, which reads "Loading"). A caller's `Accessible.name` and
// `Accessible.description` (a hint when `hint` is empty) are the shown button's: this item is none
// of a reader's own (a reader met it as a filler around the button, holding the caller's words).
// With `heard` false a reader meets none of it: a copy that only measures, a button that another
// lies over and speaks for. With `keepsKeyboard`, a button that holds the keyboard as it goes to
// work or is disabled (loading, or `isDisabled`) keeps it, drawn disabled and doing nothing, until
// the keyboard leaves or the button is shown elsewhere: the keyboard is not let go to wherever the
// window puts it meanwhile (a reader would hear that place, and a key meant for the button would
// act there); with `takesKeyboard` too, it can be given the keyboard so while it works (the control
// a caller hands the keyboard on to, at work already).
// Inputs in order: title, subtitle, icon, isLoading, isDisabled, isDestructive, action; hint, heard,
// keepsKeyboard, takesKeyboard.
FocusScope {
    id: root

    property string title
    property var subtitle: null
    property var icon: null
    property bool isLoading: false
    property bool isDisabled: false
    property bool isDestructive: false
    property string hint
    signal action()

    readonly property lumarTheme theme: Lumar.resolve(Environment.theme)
    readonly property lumarPalette colors: root.theme.paletteFor(Environment.colorScheme)
    readonly property bool hasSubtitle: root.subtitle !== null && root.subtitle !== undefined
    readonly property bool hasIcon: root.icon !== null && root.icon !== undefined
    // Flipped by every accepted tap; each change plays the impact.
    property bool hapticTrigger: false
    property bool heard: true
    property bool keepsKeyboard: false
    property bool takesKeyboard: false
    // Neither loading nor disabled by its inputs: taps act.
    readonly property bool atRest: !root.isDisabled && !root.isLoading
    // The button held the keyboard when last looked at (it keeps it as it goes to work).
    property bool heldKeyboard: false

    Accessible.ignored: true
    width: parent ? parent.width : implicitWidth
    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    onHapticTriggerChanged: Haptics.impact(Haptics.Solid, 0.5)

    LumarPrimaryButtonStyle {
        id: button
        focus: true
        objectName: "prominentButton"
        anchors.fill: parent
        tint: root.isDestructive ? root.colors.error : root.colors.primaryButton
        enabled: root.atRest || (root.keepsKeyboard && (root.heldKeyboard || root.takesKeyboard))
        opacity: button.enabled && root.atRest ? 1.0 : root.theme.layout.disabledOpacity
        onActiveFocusChanged: root.heldKeyboard = button.activeFocus
        Accessible.role: Accessible.Button
        Accessible.ignored: !root.heard
        Accessible.name: root.Accessible.name !== "" ? root.Accessible.name : root.title
        Accessible.description: root.isLoading ? Lumar.text("Loading") : (root.hint !== "" ? root.hint : root.Accessible.description)

        // The template brings no content of its own to defer to.
        contentItem: Item { // qmllint disable deferred-property-id
            implicitWidth: root.isLoading ? spinner.implicitWidth : label.implicitWidth
            implicitHeight: root.isLoading ? spinner.implicitHeight : label.implicitHeight

            LumarButtonSpinner {
                id: spinner
                objectName: "prominentSpinner"
                anchors.centerIn: parent
                visible: root.isLoading
                color: root.colors.onPrimaryButton
                spokes: 8
                revolution: 1.0
            }

            Column {
                id: label
                objectName: "prominentLabel"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width)
                visible: !root.isLoading
                spacing: root.theme.layout.extraSmall

                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: root.theme.layout.small

                    Image {
                        objectName: "prominentIcon"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: root.hasIcon
                        width: root.theme.layout.icon
                        height: root.theme.layout.icon
                        fillMode: Image.PreserveAspectFit
                        // Cheap to draw again; Qt's image cache would keep the texture past the
                        // process's leak check.
                        cache: false
                        sourceSize: Qt.size(root.theme.layout.icon, root.theme.layout.icon) // qmllint disable type
                        source: root.hasIcon ? Lumar.templateIcon(root.theme.iconSource(root.icon), root.colors.onPrimaryButton) : ""
                        Accessible.ignored: true
                    }

                    Text {
                        objectName: "prominentTitle"
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.title
                        textFormat: Text.PlainText
                        font: root.theme.typography.headlineBold
                        color: root.colors.onPrimaryButton
                        Accessible.ignored: true
                    }
                }

                Text {
                    objectName: "prominentSubtitle"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: root.hasSubtitle
                    text: root.hasSubtitle ? root.subtitle : ""
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    font: root.theme.typography.footnote
                    color: root.colors.onPrimaryButton
                    Accessible.ignored: true
                }
            }
        }

        onClicked: {
            if (!root.atRest)
                return
            root.hapticTrigger = !root.hapticTrigger
            root.action()
        }
    }
}
