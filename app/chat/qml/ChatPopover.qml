import QtQuick
import QtQuick.Templates as T
import PlatformUI
import Vorla.DesignKit

// A popover under the chat's small buttons: its content on a rounded "foregroundColor" card
// with a thin edge, placed above the button with its arrow edge at the bottom (inside the
// window), closed by a click outside or Escape.
T.Popup {
    id: root

    readonly property int scheme: Environment.colorScheme

    objectName: "chatPopover"
    padding: 0
    modal: false
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent
    x: Math.round(((root.parent as Item)?.width ?? 0) / 2 - root.implicitWidth / 2)
    y: -root.implicitHeight - 6
    implicitWidth: root.implicitContentWidth
    implicitHeight: root.implicitContentHeight

    background: Rectangle {
        radius: 12
        color: DesignColors.asset("foregroundColor", root.scheme)
        border.width: 1
        border.color: DesignColors.asset("borderColorSubtle", root.scheme)
    }
}
