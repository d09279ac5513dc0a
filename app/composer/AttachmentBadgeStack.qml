import QtQuick

// One tile with one badge laid over its top-trailing corner: the badge shows (fading in and
// out over 0.15 s, ease-out), takes clicks and is seen by assistive technologies only while
// the pointer is over the stack. It counts nothing and shows no number.
// Inputs in order: tile (the default content), badge.
Item {
    id: root

    default property alias tile: tileHolder.data
    property alias badge: badgeHolder.data
    // Whether the pointer is over the stack (the gallery sets it to draw the badge).
    property bool isHovered: hover.hovered

    objectName: "attachmentBadgeStack"
    implicitWidth: tileHolder.childrenRect.width
    implicitHeight: tileHolder.childrenRect.height

    HoverHandler {
        id: hover
    }

    Item {
        id: tileHolder
        anchors.fill: parent
    }

    Item {
        id: badgeHolder
        objectName: "attachmentBadge"
        anchors.top: parent.top
        anchors.right: parent.right
        width: badgeHolder.childrenRect.width
        height: badgeHolder.childrenRect.height
        opacity: root.isHovered ? 1 : 0
        enabled: root.isHovered
        visible: opacity > 0
        Accessible.ignored: !root.isHovered

        Behavior on opacity {
            NumberAnimation { duration: 150; easing.type: Easing.OutQuad }
        }
    }
}
