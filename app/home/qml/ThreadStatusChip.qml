import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import LumarUI
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Home

// One chip of the thread bar: while the reply is written a small spinner, once it is ready a
// 10-point dot, both in "accent"; 8 on, the chip's text on one line (Figtree Regular 15 × s,
// "primaryTextColor"), at least 8 of space and the chevron "ic_chevron_right" (16 × s,
// "secondaryTextColor"); padded 12 across and 8 down, on glass in a capsule, the full width.
// A click runs `action`; read as one button named by its text with the hint "Opens the chat",
// whose default action runs `action`. A stop of the window's Tab loop in its place (above the
// composer), ringed as a capsule while the keyboard is on it; Return, keypad Enter and Space
// run `action` there.
// Inputs in order: status (a thread bar status map), action (a function without arguments).
Item {
    id: root

    property var status: ({})
    property var action: null

    readonly property string text: ThreadBar.chipText(root.status)
    readonly property bool isReplying: root.status.isReplying === true

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property color accent: DesignColors.asset("accent", root.scheme)

    objectName: "threadStatusChip"
    implicitWidth: 24 + 16 + 8 + label.implicitWidth + 8 + chevron.width
    implicitHeight: Math.max(16, label.implicitHeight, chevron.height) + 16

    Accessible.role: Accessible.Button
    Accessible.name: root.text
    Accessible.description: qsTr("Opens the chat")
    Accessible.focusable: true
    activeFocusOnTab: true
    // The keyboard's ring follows the capsule.
    readonly property real radius: height / 2
    // Qt's press action of a button calls it, the one "Press" a reader is offered (a press
    // handler beside it listed a second).
    function accessiblePressAction() {
        if (root.action) root.action() // qmllint disable type
    }

    Keys.onPressed: event => {
        const plain = (event.modifiers & ~Qt.KeypadModifier) === Qt.NoModifier
        if (!plain || event.isAutoRepeat) return
        if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter && event.key !== Qt.Key_Space) return
        event.accepted = true
        if (root.action) root.action() // qmllint disable type
    }

    ControlGlassSurface {
        anchors.fill: parent
        radius: height / 2
        hovered: button.hovered
        pressed: button.pressed
    }

    T.AbstractButton {
        id: button
        objectName: "threadStatusChipButton"
        anchors.fill: parent
        focusPolicy: Qt.NoFocus
        hoverEnabled: true
        Accessible.ignored: true
        onClicked: if (root.action) root.action() // qmllint disable type
    }

    Item {
        id: indicator
        objectName: "threadStatusChipIndicator"
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 16
        height: 16
        Accessible.ignored: true

        BusyIndicator {
            objectName: "threadStatusChipSpinner"
            anchors.fill: parent
            visible: root.isReplying
            running: root.isReplying
            palette.dark: root.accent
            Accessible.ignored: true
        }

        Rectangle {
            objectName: "threadStatusChipDot"
            anchors.centerIn: parent
            visible: !root.isReplying
            width: 10
            height: 10
            radius: 5
            color: root.accent
        }
    }

    Text {
        id: label
        objectName: "threadStatusChipText"
        x: indicator.x + indicator.width + 8
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, chevron.x - 8 - x)
        text: root.text
        textFormat: Text.PlainText
        maximumLineCount: 1
        elide: Text.ElideRight
        font: DesignKit.font("Figtree-Regular", 15 * root.s)
        color: DesignColors.asset("primaryTextColor", root.scheme)
        Accessible.ignored: true
    }

    Image {
        id: chevron
        objectName: "threadStatusChipChevron"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 16 * root.s
        height: 16 * root.s
        fillMode: Image.PreserveAspectFit
        cache: false
        sourceSize: Qt.size(width, height) // qmllint disable type
        source: Lumar.templateIcon(AppTheme.theme.iconSource("ic_chevron_right"), DesignColors.asset("secondaryTextColor", root.scheme))
        Accessible.ignored: true
    }
}
