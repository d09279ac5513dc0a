import QtQuick
import QtQuick.Templates as T
import PlatformUI
import LumarUI
import Vorla.DesignKit
import Vorla.Components
import Vorla.Composer

// The plain icon button of window toolbars and headers: the template `icon` at 20 × 20 in
// "primaryTextColor", no chrome of its own. With `showsAttentionDot` it is 24 points: the icon has
// a 10-point notch cut at its top-trailing corner and the 8-point AttentionDot in
// `attentionDotColor` sits in it, taking no clicks. `title` is its spoken name.
// Inputs in order: icon, title, showsAttentionDot, attentionDotColor, action.
Item {
    id: root
    objectName: "toolbarIconButton"

    property string icon
    property string title
    property bool showsAttentionDot: false
    property color attentionDotColor: DesignColors.asset("errorColor", Environment.colorScheme)
    signal action()

    readonly property var layout: ToolbarIcon.layout(root.showsAttentionDot)
    readonly property url iconSource: root.icon.length > 0
            ? Lumar.templateIcon(AppTheme.theme.iconSource(root.icon), DesignColors.asset("primaryTextColor", Environment.colorScheme))
            : ""

    readonly property bool hovered: button.hovered

    implicitWidth: root.layout.side
    implicitHeight: root.layout.side
    width: implicitWidth
    height: implicitHeight

    T.AbstractButton {
        id: button
        objectName: "toolbarIconButtonControl"
        anchors.fill: parent
        padding: 0
        // Reached by Tab, never by a click: a click on a toolbar button leaves the keyboard where
        // it was (a composer keeps what is typed next).
        focusPolicy: Qt.TabFocus
        Accessible.role: Accessible.Button
        Accessible.name: root.title
        onClicked: root.action()
    }

    Item {
        objectName: "toolbarIconContent"
        anchors.fill: parent
        Image {
            objectName: "toolbarIconImage"
            visible: !root.showsAttentionDot
            x: root.layout.iconX
            y: root.layout.iconY
            width: root.layout.iconSide
            height: root.layout.iconSide
            fillMode: Image.PreserveAspectFit
            // Cheap to draw again; Qt's image cache would keep the texture past the process's leak check.
            cache: false
            sourceSize: Qt.size(20, 20) // qmllint disable type
            source: root.iconSource
            Accessible.ignored: true
        }

        // The icon with the notch cleared out of it.
        ToolbarNotchedIcon {
            objectName: "toolbarIconNotched"
            visible: root.showsAttentionDot
            width: root.layout.side
            height: root.layout.side
            source: root.iconSource
            Accessible.ignored: true
        }

        AttentionDot {
            objectName: "toolbarAttentionDot"
            visible: root.showsAttentionDot
            x: root.layout.dotX
            y: root.layout.dotY
            color: root.attentionDotColor
            enabled: false
        }
    }

}
