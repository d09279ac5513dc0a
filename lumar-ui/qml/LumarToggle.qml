import QtQuick
import QtQuick.Templates as T
import PlatformUI
import LumarUI

// The kit's labelled switch: `title` (in `headlineBold`) with `subtitle` (in `subheadline`,
// wrapping, never cut) under it, and a switch tinted with `accent`, padded into a row of at
// least `controlMinHeight` as wide as offered. The switch shows the caller's `isOn`; a flip by
// the user emits `toggled` with the new value, which the caller routes to its own. Dimmed by
// `isDisabled` alone, never by a disabled container. With `labelsHidden` only the switch is
// drawn (padded by `large` at the sides); the title is still its accessible name.
// Inputs in order: title, subtitle, isOn, isDisabled.
Item {
    id: root

    property string title
    property var subtitle: null
    property bool isOn: false
    property bool isDisabled: false
    property bool labelsHidden: false
    signal toggled(bool isOn)

    readonly property lumarTheme theme: Lumar.resolve(Environment.theme)
    readonly property lumarPalette colors: root.theme.paletteFor(Environment.colorScheme)
    readonly property bool hasSubtitle: root.subtitle !== null && root.subtitle !== undefined

    width: parent ? parent.width : implicitWidth
    implicitWidth: control.implicitWidth
    implicitHeight: control.implicitHeight
    opacity: root.isDisabled ? root.theme.layout.disabledOpacity : 1.0

    T.Switch {
        id: control
        objectName: "toggleSwitch"
        anchors.fill: parent
        enabled: !root.isDisabled
        checked: root.isOn
        leftPadding: root.theme.layout.large
        rightPadding: root.theme.layout.large + control.indicator.width + control.spacing
        topPadding: root.theme.layout.medium
        bottomPadding: root.theme.layout.medium
        spacing: root.theme.layout.medium
        implicitWidth: root.labelsHidden ? implicitIndicatorWidth + 2 * root.theme.layout.large
                                         : implicitContentWidth + leftPadding + rightPadding
        implicitHeight: Math.max(root.theme.layout.controlMinHeight,
                                 Math.max(root.labelsHidden ? 0 : implicitContentHeight, implicitIndicatorHeight)
                                 + topPadding + bottomPadding)
        Accessible.name: root.title
        Accessible.description: root.hasSubtitle ? root.subtitle : ""

        contentItem: Column {
            visible: !root.labelsHidden
            spacing: root.theme.layout.extraSmall

            Text {
                objectName: "toggleTitle"
                width: parent.width
                text: root.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: root.theme.typography.headlineBold
                color: root.colors.text
                Accessible.ignored: true
            }

            Text {
                objectName: "toggleSubtitle"
                width: parent.width
                visible: root.hasSubtitle
                text: root.hasSubtitle ? root.subtitle : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: root.theme.typography.subheadline
                color: root.colors.secondaryText
                Accessible.ignored: true
            }
        }

        // The template brings no indicator of its own to defer to.
        indicator: Rectangle { // qmllint disable deferred-property-id
            objectName: "toggleTrack"
            x: control.width - width - root.theme.layout.large
            y: (control.height - height) / 2
            implicitWidth: 40
            implicitHeight: 24
            radius: height / 2
            color: control.enabled ? LumarStyle.switchTrack(root.colors.accent, control.checked)
                                   : LumarStyle.disabledContent(LumarStyle.switchTrack(root.colors.accent, control.checked))

            Rectangle {
                id: knob
                objectName: "toggleKnob"
                readonly property real inset: 2
                x: knob.inset + control.visualPosition * (parent.width - width - 2 * knob.inset)
                y: knob.inset
                width: parent.height - 2 * knob.inset
                height: width
                radius: width / 2
                color: "white"
                border.color: Qt.rgba(0, 0, 0, 0.12)
                border.width: 0.5

                Behavior on x {
                    enabled: !Environment.reduceMotion
                    NumberAnimation { duration: 120 }
                }
            }

            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: LumarStyle.stateLayer("black", control.pressed, control.hovered)
            }
        }

        // The position is the caller's: a flip is reported and then the switch shows `isOn` again,
        // whatever the caller did with the report.
        onToggled: {
            root.toggled(control.checked)
            control.checked = Qt.binding(() => root.isOn)
        }
    }
}
