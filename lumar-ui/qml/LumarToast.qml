import QtQuick
import QtQuick.Templates as T
import PlatformUI
import LumarUI

// The kit's notice: the icon (in `actionText`), `message` (in `subheadlineBold`) and, only when
// both `actionTitle` and `action` are given, a plain button running `action`, on a capsule of
// `surface` at 90 % outlined in `border` (the desktop has no glass material). The toast never
// closes itself: presenting and dismissing it are its presenter's. As wide as its content, up
// to the width it is given, where the message wraps.
// Inputs in order: message, icon, actionTitle, action (a function without arguments).
Item {
    id: root

    property string message
    property string icon
    property var actionTitle: null
    property var action: null

    readonly property lumarTheme theme: Lumar.resolve(Environment.theme)
    readonly property lumarPalette colors: root.theme.paletteFor(Environment.colorScheme)
    readonly property bool hasAction: root.actionTitle !== null && root.actionTitle !== undefined
                                      && typeof root.action === "function"
    readonly property real fixedWidth: root.theme.layout.icon + root.theme.layout.small
                                       + (root.hasAction ? actionButton.implicitWidth + root.theme.layout.small : 0)

    implicitWidth: messageText.implicitWidth + root.fixedWidth + 2 * root.theme.layout.page
    implicitHeight: row.height + 2 * root.theme.layout.medium
    // One group named by its message (a reader meeting it in the toasts' window hears what it is
    // about), holding the message and the button.
    Accessible.role: Accessible.Grouping
    Accessible.name: root.message

    Rectangle {
        objectName: "toastGlass"
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(root.colors.surface.r, root.colors.surface.g, root.colors.surface.b, 0.9 * root.colors.surface.a)
        border.color: root.colors.border
        border.width: root.theme.layout.borderWidth
    }

    Row {
        id: row
        x: root.theme.layout.page
        y: root.theme.layout.medium
        spacing: root.theme.layout.small

        Image {
            objectName: "toastIcon"
            anchors.verticalCenter: parent.verticalCenter
            width: root.theme.layout.icon
            height: root.theme.layout.icon
            fillMode: Image.PreserveAspectFit
            // Cheap to draw again; Qt's image cache would keep the texture past the process's
            // leak check.
            cache: false
            sourceSize: Qt.size(root.theme.layout.icon, root.theme.layout.icon) // qmllint disable type
            source: Lumar.templateIcon(root.theme.iconSource(root.icon), root.colors.actionText)
            Accessible.ignored: true
        }

        Text {
            id: messageText
            objectName: "toastMessage"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, Math.max(0, root.width - 2 * root.theme.layout.page - root.fixedWidth))
            text: root.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: root.theme.typography.subheadlineBold
            color: root.colors.text
            Accessible.role: Accessible.StaticText
            Accessible.name: root.message
        }

        T.AbstractButton {
            id: actionButton
            objectName: "toastAction"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.hasAction
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            implicitHeight: implicitContentHeight + topPadding + bottomPadding
            Accessible.role: Accessible.Button
            Accessible.name: root.hasAction ? root.actionTitle : ""

            contentItem: Text {
                objectName: "toastActionTitle"
                text: root.hasAction ? root.actionTitle : ""
                textFormat: Text.PlainText
                font: root.theme.typography.subheadlineBold
                color: root.colors.actionText
                Accessible.ignored: true
            }

            background: Rectangle {
                radius: root.theme.layout.extraSmall
                color: LumarStyle.stateLayer(root.colors.actionText, actionButton.pressed, actionButton.hovered)
            }

            // `action` is the caller's optional function, checked by hasAction.
            onClicked: root.action() // qmllint disable type
        }
    }
}
