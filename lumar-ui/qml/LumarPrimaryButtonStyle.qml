import QtQuick
import QtQuick.Templates as T
import PlatformUI
import LumarUI

// The prominent button's look: a capsule filled with `tint` (shaded while pressed or hovered),
// drawn at the layout's disabled opacity whenever the button is not enabled, whether by its own
// inputs or by a disabled container. The fill never follows whether the window is active.
T.AbstractButton {
    id: control

    property color tint

    readonly property lumarTheme theme: Lumar.resolve(Environment.theme)
    readonly property lumarPalette colors: control.theme.paletteFor(Environment.colorScheme)

    // `enabled` reads back the effective state, false under any disabled ancestor.
    opacity: control.enabled ? 1.0 : control.theme.layout.disabledOpacity
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(control.theme.layout.controlMinHeight, implicitContentHeight + topPadding + bottomPadding)
    horizontalPadding: control.theme.layout.page
    verticalPadding: control.theme.layout.small

    background: Rectangle {
        objectName: "primaryFill"
        radius: height / 2
        color: control.tint

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: LumarStyle.stateLayer(control.colors.onPrimaryButton, control.pressed, control.hovered)
        }
    }
}
