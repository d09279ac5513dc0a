import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import PlatformUI
import LumarUI
import Vorla.DesignKit

// A general circular icon button on glass: the template `icon` at 20 × 20 in "accent" when
// `isActive`, else "primaryTextColor", at opacity 0.6 while disabled (`enabled` false), in a
// 34-point circle that takes the clicks. `title` is its tooltip and its spoken name, unless the
// caller gives an `Accessible.name`; the caller's `Accessible.description` is its hint: both are the
// button's, this item none of a reader's own.
// Inputs in order: icon, title, isActive, action.
Item {
    id: root
    objectName: "macCircleIconButton"

    property string icon
    property string title
    property bool isActive: false
    signal action()

    Accessible.ignored: true
    implicitWidth: 34
    implicitHeight: 34

    T.AbstractButton {
        id: button
        objectName: "macCircleIconButtonControl"
        anchors.fill: parent
        padding: 0
        containmentMask: CircleHitShape { target: button }
        Accessible.role: Accessible.Button
        Accessible.name: root.Accessible.name !== "" ? root.Accessible.name : root.title
        Accessible.description: root.Accessible.description
        ToolTip.text: root.title
        ToolTip.visible: button.hovered && root.title.length > 0
        ToolTip.delay: 500

        background: MacControlGlass {
            pressed: button.pressed
            hovered: button.hovered
        }

        // The template brings no content of its own to defer to.
        contentItem: Item { // qmllint disable deferred-property-id
            Image {
                objectName: "macCircleIconImage"
                anchors.centerIn: parent
                width: 20
                height: 20
                opacity: root.enabled ? 1.0 : 0.6
                fillMode: Image.PreserveAspectFit
                cache: false
                sourceSize: Qt.size(20, 20) // qmllint disable type
                source: root.icon.length > 0
                        ? Lumar.templateIcon(AppTheme.theme.iconSource(root.icon),
                                             DesignColors.asset(root.isActive ? "accent" : "primaryTextColor", Environment.colorScheme))
                        : ""
                Accessible.ignored: true
            }
        }

        onClicked: root.action()
    }
}
