import QtQuick
import PlatformUI
import LumarUI

// The kit's full-area error state: `message` (verbatim, centred, wrapping) above one prominent
// button titled `actionTitle`, `page` apart and padded by `page`, centred in all the space given.
Item {
    id: root

    property string message
    property string actionTitle
    signal action()

    readonly property lumarTheme theme: Lumar.resolve(Environment.theme)
    readonly property lumarPalette colors: root.theme.paletteFor(Environment.colorScheme)
    readonly property real padding: root.theme.layout.page

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight
    implicitWidth: stack.implicitWidth + 2 * root.padding
    implicitHeight: stack.implicitHeight + 2 * root.padding

    Column {
        id: stack
        objectName: "errorStack"
        anchors.centerIn: parent
        width: Math.min(Math.max(messageText.implicitWidth, actionButton.implicitWidth), root.width - 2 * root.padding)
        spacing: root.padding

        Text {
            id: messageText
            objectName: "errorMessage"
            width: parent.width
            text: root.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: root.theme.typography.title2
            color: root.colors.text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        LumarProminentButton {
            id: actionButton
            objectName: "errorAction"
            width: parent.width
            title: root.actionTitle
            onAction: root.action()
        }
    }
}
