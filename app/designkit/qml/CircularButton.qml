import QtQuick
import QtQuick.Templates as T
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit

// The application's circular icon button: the white template `icon` on a circle of `color`,
// on glass (`useGlass`) or a plain disc, inside a square that takes clicks in its inscribed
// circle only. Sizes follow the text scale (DesignKit.circularButtonMetrics). Dimmed (the fill
// at `disabledOpacity`) by `isDisabled` or `looksDisabled`; only `isDisabled` stops `action`
// (a button disabled while it has the keyboard keeps it, still taking no press).
// Spoken as the caller's `Accessible.name`, else `accessibilityLabel`, else the icon's name, with
// the caller's `Accessible.description` as its hint: both are the button's, this item none of a
// reader's own (a reader met it as a filler around the button, holding the hint).
Item {
    id: root

    enum Size { Regular, Large }

    property string icon
    property int size: CircularButton.Regular
    property bool isDisabled: false
    property bool looksDisabled: false
    property color color: DesignColors.asset("accent", Environment.colorScheme)
    property bool useGlass: true
    property real disabledOpacity: 0.6
    property var accessibilityLabel: null
    signal action()

    readonly property var metrics: DesignKit.circularButtonMetrics(root.size, MacTextSize.scale)
    readonly property bool dimmed: root.isDisabled || root.looksDisabled
    readonly property color fill: root.dimmed ? DesignKit.withOpacity(root.color, root.disabledOpacity) : root.color
    readonly property bool hasLabel: root.accessibilityLabel !== null && root.accessibilityLabel !== undefined

    Accessible.ignored: true
    implicitWidth: root.metrics.clickable
    implicitHeight: root.metrics.clickable

    T.AbstractButton {
        id: button
        objectName: "circularButton"
        anchors.fill: parent
        // Disabled while it has the keyboard (Stop turning back into an unusable Send), it keeps
        // it: an item disabled drops the keyboard to the window, heard as a nameless filler. It
        // takes no press then, and gives the keyboard up disabled once it has moved on.
        enabled: !root.isDisabled || button.activeFocus
        padding: 0
        // Reached by Tab, never by a click: a click leaves the keyboard where it was (the
        // composer's text, after a send).
        focusPolicy: Qt.TabFocus
        containmentMask: CircleHitShape { target: button }
        Accessible.role: Accessible.Button
        Accessible.name: root.Accessible.name !== "" ? root.Accessible.name : (root.hasLabel ? root.accessibilityLabel : root.icon)
        Accessible.description: root.Accessible.description

        background: Item {}

        // The template brings no content of its own to defer to.
        contentItem: Item { // qmllint disable deferred-property-id
            Item {
                objectName: "circularDisc"
                anchors.centerIn: parent
                width: root.metrics.circle
                height: root.metrics.circle

                ControlGlassSurface {
                    objectName: "circularGlass"
                    anchors.fill: parent
                    visible: root.useGlass
                    tint: root.fill
                    pressed: button.pressed
                    hovered: button.hovered
                }

                Rectangle {
                    objectName: "circularPlain"
                    anchors.fill: parent
                    visible: !root.useGlass
                    radius: width / 2
                    color: root.fill

                    Rectangle {
                        anchors.fill: parent
                        radius: parent.radius
                        color: LumarStyle.stateLayer("white", button.pressed, button.hovered)
                    }
                }

                Image {
                    objectName: "circularIcon"
                    anchors.centerIn: parent
                    width: root.metrics.icon
                    height: root.metrics.icon
                    fillMode: Image.PreserveAspectFit
                    // Cheap to draw again; Qt's image cache would keep the texture past the
                    // process's leak check.
                    cache: false
                    sourceSize: Qt.size(root.metrics.icon, root.metrics.icon) // qmllint disable type
                    source: Lumar.templateIcon(AppTheme.theme.iconSource(root.icon), "white")
                    Accessible.ignored: true
                }
            }
        }

        onClicked: {
            if (!root.isDisabled)
                root.action()
        }
    }
}
