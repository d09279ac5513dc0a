import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit

// The application's secondary button: the kit's secondary button under a copy of the theme
// (for that button only) with `controlMinHeight` 34; a `tint` colours its title, outline and
// fill in both schemes; `isCompact` takes Figtree SemiBold 12 × s, a 16 × s icon, side
// padding 12 and no vertical padding or icon gap.
// A caller's `Accessible.name` and `Accessible.description` are the kit button's, which speaks
// them: this item is none of a reader's own.
// Inputs in order: title, isDisabled, isCompact, tint, leadingIcon, action.
FocusScope {
    id: root

    property string title
    property bool isDisabled: false
    property bool isCompact: false
    property var tint: null
    property var leadingIcon: null
    signal action()

    readonly property lumarTheme theme: Lumar.resolve(Environment.theme)

    Accessible.ignored: true
    implicitWidth: kitButton.implicitWidth
    implicitHeight: kitButton.implicitHeight

    LumarSecondaryButton {
        id: kitButton
        focus: true
        objectName: "secondaryKitButton"
        Environment.theme: DesignKit.secondaryButtonTheme(root.theme, root.tint, root.isCompact, MacTextSize.scale)
        anchors.fill: parent
        title: root.title
        icon: root.leadingIcon
        isDisabled: root.isDisabled
        Accessible.name: root.Accessible.name
        Accessible.description: root.Accessible.description
        onAction: root.action()
    }
}
