import QtQuick
import PlatformUI
import LumarUI

// One box of the code input: the `index`-th character of `code` in the `digit` font (or, when
// `isMasked`, a `medium` dot, clear for an empty position) on a rounded stand-in for glass (the
// palette's `surface` at 90 %, outlined in `border`, as the toast), ringed inside in `accent`
// `focusBorderWidth` wide when it is the active box while the input holds the keyboard
// (`hasKeyboard`: with the keyboard on another control only that control is ringed). As wide as
// the row gives it, at least `otpHeight` tall; at `disabledOpacity` when disabled.
// Inputs in order: code, index, isDisabled, isMasked, hasKeyboard.
Item {
    id: root

    property string code
    property int index: 0
    property bool isDisabled: false
    property bool isMasked: false
    property bool hasKeyboard: true

    readonly property lumarTheme theme: Lumar.resolve(Environment.theme)
    readonly property lumarPalette colors: root.theme.paletteFor(Environment.colorScheme)
    readonly property string character: LumarCodeRules.digitAt(root.code, root.index)
    readonly property bool isActive: LumarCodeRules.activeIndex(root.code) === root.index

    implicitWidth: root.theme.layout.otpWidth
    implicitHeight: root.theme.layout.otpHeight
    opacity: root.isDisabled ? root.theme.layout.disabledOpacity : 1.0

    Rectangle {
        objectName: "digitGlass"
        anchors.fill: parent
        radius: root.theme.layout.cornerRadius
        color: Qt.rgba(root.colors.surface.r, root.colors.surface.g, root.colors.surface.b, 0.9 * root.colors.surface.a)
        border.color: root.colors.border
        border.width: root.theme.layout.borderWidth
    }

    Text {
        objectName: "digitText"
        anchors.centerIn: parent
        visible: !root.isMasked
        text: root.character
        textFormat: Text.PlainText
        font: root.theme.typography.digit
        color: root.colors.text
        Accessible.ignored: true
    }

    Rectangle {
        objectName: "digitDot"
        anchors.centerIn: parent
        visible: root.isMasked
        width: root.theme.layout.medium
        height: root.theme.layout.medium
        radius: width / 2
        color: root.colors.text
        opacity: root.character.length > 0 ? 1.0 : 0.0
    }

    // A rectangle's border lies inside its edge.
    Rectangle {
        objectName: "digitRing"
        anchors.fill: parent
        visible: root.isActive && root.hasKeyboard
        radius: root.theme.layout.cornerRadius
        color: "transparent"
        border.color: root.colors.accent
        border.width: root.theme.layout.focusBorderWidth
    }
}
