import QtQuick
import QtQuick.Templates as T
import Vorla.Shell

// A button that shares a text: `text` is a function called at the click (once per click, never
// while building), and the menu opens at this button's own anchor, which lies behind the
// label, centred and sized like the button. The label is the item placed inside it; the
// button is spoken as `accessibleName`, described by `accessibleDescription`, and its menu is
// named as the button is.
// Inputs in order: text, label (the child), accessibleName, accessibleDescription.
Item {
    id: root

    property var text: () => ""
    default property alias label: labelHolder.data
    property string accessibleName
    property string accessibleDescription
    readonly property alias hovered: button.hovered

    objectName: "macShareButton"
    implicitWidth: labelHolder.childrenRect.width
    implicitHeight: labelHolder.childrenRect.height

    MacShareAnchor {
        id: anchor
        objectName: "macShareAnchor"
        anchors.centerIn: parent
        width: root.width
        height: root.height
    }

    Item {
        id: labelHolder
        anchors.fill: parent
    }

    T.AbstractButton {
        id: button
        objectName: "macShareButtonArea"
        anchors.fill: parent
        padding: 0
        Accessible.role: Accessible.Button
        Accessible.name: root.accessibleName
        Accessible.description: root.accessibleDescription
        onClicked: {
            const sharedText = root.text
            MacShare.present(sharedText(), anchor, root.accessibleName)
        }
    }
}
