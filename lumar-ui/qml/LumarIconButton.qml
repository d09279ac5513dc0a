import QtQuick
import QtQuick.Templates as T
import PlatformUI
import LumarUI

// A square icon-only button: the icon (`layout.icon` square, tinted with the palette's `text`)
// centred in a click area of at least `controlMinHeight`, with no plate behind it: only the
// kit's press and hover wash (LumarStyle.stateLayer of the icon's colour) shows. Built on
// QtQuick.Templates, so that no Controls style draws a background of its own. The title is
// never drawn; it is the button's accessible name.
Item {
    id: root

    property string icon
    property string title
    property bool isDisabled: false
    signal action()

    readonly property lumarTheme theme: Lumar.resolve(Environment.theme)
    readonly property lumarPalette colors: root.theme.paletteFor(Environment.colorScheme)

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    T.Button {
        id: button
        objectName: "iconButton"
        anchors.fill: parent
        text: root.title
        display: T.AbstractButton.IconOnly
        enabled: !root.isDisabled
        padding: 0
        Accessible.role: Accessible.Button
        Accessible.name: root.title
        implicitWidth: Math.max(root.theme.layout.controlMinHeight, implicitBackgroundWidth,
                                root.theme.layout.icon + leftPadding + rightPadding)
        implicitHeight: Math.max(root.theme.layout.controlMinHeight, implicitBackgroundHeight,
                                 root.theme.layout.icon + topPadding + bottomPadding)
        contentItem: Item {
            Image {
                objectName: "iconImage"
                anchors.centerIn: parent
                width: root.theme.layout.icon
                height: root.theme.layout.icon
                fillMode: Image.PreserveAspectFit
                // A 20-point template icon is cheap to draw again; Qt's image cache would keep its
                // texture until after the process's leak check.
                cache: false
                // Drawn at the size shown (qmllint of Qt 6.4 does not know QSize).
                sourceSize: Qt.size(root.theme.layout.icon, root.theme.layout.icon) // qmllint disable type
                source: Lumar.templateIcon(root.theme.iconSource(root.icon), root.colors.text)
            }
        }
        background: Rectangle {
            objectName: "iconButtonWash"
            radius: root.theme.layout.small
            color: LumarStyle.stateLayer(root.colors.text, button.pressed, button.hovered)
        }
        onClicked: root.action()
    }
}
