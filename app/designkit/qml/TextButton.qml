import QtQuick
import QtQuick.Templates as T
import PlatformUI
import LumarUI
import Vorla.DesignKit

// The application's text-only button. Inline (`isInline`): `title` in `font`, 4 above and
// below, no bezel, in "errorColor" when destructive and "accent" otherwise. Otherwise the
// kit's text button under a copy of the theme (for that button only) with `title3` = `font`,
// `controlMinHeight` 34 and, when destructive, `actionText` "errorColor". Spoken as
// `accessibleName`, the caller's `Accessible.name` or else the title unless given, described by `accessibleDescription`, the hint a
// caller gives it as its `Accessible.description` unless given: both are the shown button's (the
// button holding them is no object of its own to a reader, which heard the hint on a nameless
// filler around the button).
// With `heard` false a reader meets none of it (a button another lies over and speaks for).
// With `keepsKeyboard`, the kit's button whose press begins work keeps the keyboard as it is
// disabled (the kit's rule; an inline button lets it go). While `isLoading` (the work its press
// began runs) the kit's button takes no press and is described with the kit's "Loading".
// Inputs in order: title, isDisabled, font, isDestructive, isInline, action, accessibleName,
// accessibleDescription; heard, keepsKeyboard, isLoading.
Item {
    id: root

    property string title
    property bool isDisabled: false
    property font font: root.theme.typography.title3
    property bool isDestructive: false
    property bool isInline: false
    property string accessibleName: root.Accessible.name !== "" ? root.Accessible.name : root.title
    property string accessibleDescription: root.Accessible.description
    property bool heard: true
    property bool keepsKeyboard: false
    property bool isLoading: false
    signal action()

    readonly property lumarTheme theme: Lumar.resolve(Environment.theme)
    readonly property color inlineColor: DesignColors.asset(root.isDestructive ? "errorColor" : "accent", Environment.colorScheme)

    Accessible.ignored: true
    implicitWidth: root.isInline ? inlineButton.implicitWidth : kitButton.implicitWidth
    implicitHeight: root.isInline ? inlineButton.implicitHeight : kitButton.implicitHeight

    T.AbstractButton {
        id: inlineButton
        objectName: "inlineTextButton"
        anchors.fill: parent
        visible: root.isInline
        enabled: root.isInline && !root.isDisabled
        topPadding: 4
        bottomPadding: 4
        leftPadding: 0
        rightPadding: 0
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        Accessible.role: Accessible.Button
        // Only the shown one of the two is a reader's: the other, hidden, listed the title twice.
        Accessible.ignored: !root.heard || !root.isInline
        Accessible.name: root.accessibleName
        Accessible.description: root.accessibleDescription

        contentItem: Text {
            objectName: "inlineTextButtonLabel"
            text: root.title
            textFormat: Text.PlainText
            font: root.font
            verticalAlignment: Text.AlignVCenter
            color: inlineButton.enabled ? root.inlineColor : LumarStyle.disabledContent(root.inlineColor)
            Accessible.ignored: true
        }

        onClicked: root.action()
    }

    LumarTextButton {
        id: kitButton
        objectName: "kitTextButton"
        Environment.theme: DesignKit.textButtonTheme(root.theme, root.font, root.isDestructive)
        anchors.fill: parent
        visible: !root.isInline
        enabled: !root.isInline
        title: root.title
        accessibleName: root.accessibleName
        accessibleDescription: root.accessibleDescription
        heard: root.heard && !root.isInline
        keepsKeyboard: root.keepsKeyboard
        isLoading: root.isLoading
        isDisabled: root.isDisabled
        onAction: root.action()
    }
}
