import QtQuick
import Vorla.DesignKit

// Content (the children) that shows the focus ring (MacFocusRingOverlay, `cornerRadius`) while
// it, or a control inside it, holds the keyboard focus in the active window.
FocusScope {
    id: root

    property real cornerRadius: 10
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        objectName: "focusRingContent"
        anchors.fill: parent
    }

    MacFocusRingOverlay {
        anchors.fill: parent
        isFocused: root.activeFocus
        cornerRadius: root.cornerRadius
    }
}
