import QtQuick
import PlatformUI
import Vorla.Composer

// The highlight of a drop target while an acceptable drag is over it: a rounded rectangle
// inset from the target's edges, filled with the accent at 14 % and ringed inside its edge by
// a 2-point accent line, fading in and out with the target's highlightOpacity. It takes no
// input, so clicks reach what lies underneath.
Rectangle {
    id: root

    required property MacAttachmentDropTarget target
    // The "accent" colour of the app's colour set (app/resources/colors.json).
    property color accent: Environment.colorScheme === Environment.Dark ? "#14B8A6" : "#087F72"

    anchors.fill: parent
    anchors.margins: root.target.inset
    z: 1
    enabled: false
    radius: root.target.cornerRadius
    color: Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.14 * root.accent.a)
    // Qt draws a rectangle's border inside its edge.
    border.width: 2
    border.color: root.accent
    // The target fades it (0.15 s, ease-out) on every change of showsHighlight.
    opacity: root.target.highlightOpacity
    visible: opacity > 0
}
