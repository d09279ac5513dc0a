import QtQuick
import PlatformUI
import LumarUI
import Vorla.DesignKit

// The application's primary button: the kit's prominent button under a copy of the theme
// whose `controlMinHeight` is 26 (for that button only). With `capsWidth` it is at most 320
// wide, centred in the width offered; otherwise it takes the whole width. With `isDefault`,
// Return and Enter run `action` while the button is enabled (not while the focus is in
// multi-line text), and a sheet or alert whose keyboard rests on no control gives it this
// button (FocusChain.takesFirstFocus).
// `hint` is the button's spoken hint. A caller's `Accessible.name` and `Accessible.description`
// are the kit button's, which speaks them: this item is none of a reader's own. With `heard` false
// a reader meets none of it: a copy that only measures, a button another lies over and speaks for.
// With `keepsKeyboard`, the button keeps the keyboard as it goes to work or is disabled, and with
// `takesKeyboard` too it can be given it so (the kit's); `heldKeyboard` says whether it holds it (a
// caller that disables the button as a whole keeps it enabled while it does).
// Inputs in order: title, icon, subtitle, isLoading, isDisabled, isDestructive, isDefault,
// capsWidth, action; hint, heard, keepsKeyboard, takesKeyboard.
FocusScope {
    id: root

    property string title
    property var icon: null
    property var subtitle: null
    property bool isLoading: false
    property bool isDisabled: false
    property bool isDestructive: false
    property bool isDefault: false
    property bool capsWidth: false
    property string hint
    property bool heard: true
    property bool keepsKeyboard: false
    property bool takesKeyboard: false
    readonly property bool heldKeyboard: kitButton.heldKeyboard
    signal action()

    readonly property lumarTheme theme: Lumar.resolve(Environment.theme)

    Accessible.ignored: true
    width: parent ? parent.width : implicitWidth
    implicitWidth: kitButton.implicitWidth
    FocusChain.takesFirstFocus: root.isDefault
    implicitHeight: kitButton.implicitHeight

    LumarProminentButton {
        id: kitButton
        focus: true
        objectName: "prominentKitButton"
        Environment.theme: DesignKit.prominentButtonTheme(root.theme)
        width: root.capsWidth ? Math.min(320, root.width) : root.width
        x: (root.width - width) / 2
        title: root.title
        subtitle: root.subtitle
        icon: root.icon
        isLoading: root.isLoading
        isDisabled: root.isDisabled
        isDestructive: root.isDestructive
        hint: root.hint
        heard: root.heard
        keepsKeyboard: root.keepsKeyboard
        takesKeyboard: root.takesKeyboard
        Accessible.name: root.Accessible.name
        Accessible.description: root.Accessible.description
        onAction: root.action()
    }

    DefaultButtonKeys {
        objectName: "prominentDefaultKeys"
        active: root.isDefault && root.enabled && !root.isDisabled && !root.isLoading
        onTriggered: root.action()
    }
}
