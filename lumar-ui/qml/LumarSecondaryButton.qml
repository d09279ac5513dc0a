import QtQuick
import QtQuick.Templates as T
import PlatformUI
import LumarUI

// The kit's secondary action: the icon and `title` (in `headline`, the palette's `actionText`)
// on a capsule filled with `accent` at 10 % and outlined in `accent`, as wide as its content
// plus `large` at each side and at least `controlMinHeight` tall. A tap plays one light impact,
// then emits `action`. Dimmed by `isDisabled` alone, never by a disabled container. A caller's
// `Accessible.name` (else the title) and `Accessible.description` are the shown button's: this
// item is none of a reader's own.
// Inputs in order: title, icon, isDisabled, action.
FocusScope {
    id: root

    property string title
    property var icon: null
    property bool isDisabled: false
    signal action()

    readonly property lumarTheme theme: Lumar.resolve(Environment.theme)
    readonly property lumarPalette colors: root.theme.paletteFor(Environment.colorScheme)
    readonly property bool hasIcon: root.icon !== null && root.icon !== undefined
    // Flipped by every accepted tap; each change plays the impact.
    property bool hapticTrigger: false

    Accessible.ignored: true
    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight
    opacity: root.isDisabled ? root.theme.layout.disabledOpacity : 1.0

    onHapticTriggerChanged: Haptics.impact(Haptics.Solid, 0.5)

    T.AbstractButton {
        id: button
        focus: true
        objectName: "secondaryButton"
        anchors.fill: parent
        enabled: !root.isDisabled
        leftPadding: root.theme.layout.large
        rightPadding: root.theme.layout.large
        topPadding: root.theme.layout.small
        bottomPadding: root.theme.layout.small
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: Math.max(root.theme.layout.controlMinHeight, implicitContentHeight + topPadding + bottomPadding)
        Accessible.role: Accessible.Button
        Accessible.name: root.Accessible.name !== "" ? root.Accessible.name : root.title
        Accessible.description: root.Accessible.description

        // The template brings no content of its own to defer to.
        contentItem: Item { // qmllint disable deferred-property-id
            implicitWidth: label.implicitWidth
            implicitHeight: label.implicitHeight

            Row {
                id: label
                anchors.centerIn: parent
                spacing: root.theme.layout.small

                Image {
                    objectName: "secondaryIcon"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.hasIcon
                    width: root.theme.layout.icon
                    height: root.theme.layout.icon
                    fillMode: Image.PreserveAspectFit
                    // Cheap to draw again; Qt's image cache would keep the texture past the
                    // process's leak check.
                    cache: false
                    sourceSize: Qt.size(root.theme.layout.icon, root.theme.layout.icon) // qmllint disable type
                    source: root.hasIcon ? Lumar.templateIcon(root.theme.iconSource(root.icon), root.colors.actionText) : ""
                    Accessible.ignored: true
                }

                Text {
                    objectName: "secondaryTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.title
                    textFormat: Text.PlainText
                    font: root.theme.typography.headline
                    color: root.colors.actionText
                    Accessible.ignored: true
                }
            }
        }

        background: Item {
            Rectangle {
                objectName: "secondaryFill"
                anchors.fill: parent
                radius: height / 2
                color: Qt.rgba(root.colors.accent.r, root.colors.accent.g, root.colors.accent.b, 0.1 * root.colors.accent.a)

                Rectangle {
                    anchors.fill: parent
                    radius: parent.radius
                    color: LumarStyle.stateLayer(root.colors.accent, button.pressed, button.hovered)
                }
            }

            // The outline is centred on the capsule's edge.
            Rectangle {
                objectName: "secondaryOutline"
                anchors.fill: parent
                anchors.margins: -root.theme.layout.borderWidth / 2
                radius: height / 2
                color: "transparent"
                border.color: root.colors.accent
                border.width: root.theme.layout.borderWidth
            }
        }

        onClicked: {
            root.hapticTrigger = !root.hapticTrigger
            root.action()
        }
    }
}
