import QtQuick
import QtQuick.Controls
import PlatformUI
import LumarUI

// The kit's primary action: a filled capsule as wide as offered and at least `controlMinHeight`
// high, showing `title` (and `subtitle` below it when given) and emitting `action` when pressed.
// Inputs in order: title, subtitle, icon, isLoading, isDisabled, isDestructive, action.
Item {
    id: root

    property string title
    property var subtitle: null
    property var icon: null
    property bool isLoading: false
    property bool isDisabled: false
    property bool isDestructive: false
    signal action()

    readonly property lumarTheme theme: Lumar.resolve(Environment.theme)
    readonly property lumarPalette colors: root.theme.paletteFor(Environment.colorScheme)

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    Button {
        id: button
        objectName: "prominentButton"
        anchors.fill: parent
        text: root.title
        enabled: !root.isDisabled && !root.isLoading
        opacity: enabled ? 1.0 : root.theme.layout.disabledOpacity
        Accessible.name: root.title
        implicitHeight: Math.max(root.theme.layout.controlMinHeight, implicitContentHeight + topPadding + bottomPadding)
        contentItem: Column {
            spacing: root.theme.layout.extraSmall
            Text {
                objectName: "prominentTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.title
                textFormat: Text.PlainText
                font: root.theme.typography.headlineBold
                color: root.colors.onPrimaryButton
            }
            Text {
                objectName: "prominentSubtitle"
                width: parent.width
                visible: root.subtitle !== null && root.subtitle !== undefined
                horizontalAlignment: Text.AlignHCenter
                text: visible ? root.subtitle : ""
                textFormat: Text.PlainText
                font: root.theme.typography.footnote
                color: root.colors.onPrimaryButton
            }
        }
        background: Rectangle {
            implicitHeight: root.theme.layout.controlMinHeight
            radius: height / 2
            color: root.isDestructive ? root.colors.error : root.colors.primaryButton
        }
        onClicked: root.action()
    }
}
