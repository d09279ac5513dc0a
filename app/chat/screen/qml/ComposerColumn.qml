import QtQuick

// The composer's column: its content padded by 4 points left and right, at most 800 points wide
// with the padding, centred in the full width. Conversation surfaces lay their composer out in it.
Item {
    id: root

    default property alias content: column.data
    readonly property real columnWidth: Math.max(0, Math.min(root.width, 800) - 8)

    implicitHeight: column.childrenRect.height

    Item {
        id: column
        x: (root.width - root.columnWidth) / 2
        width: root.columnWidth
        height: root.height
    }
}
