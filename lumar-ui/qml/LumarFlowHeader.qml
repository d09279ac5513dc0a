import QtQuick
import PlatformUI
import LumarUI

// A flow step's chrome: a LumarIconButton (`icon`, named `actionTitle`, running `action`) at the
// leading side, the optional `title` in a LumarNavigationTitle centred in the row, and a clear
// `controlMinHeight` square at the trailing side that balances the control. The row's items are
// `small` apart (the flexible spaces around the title included), padded by `page` at the sides
// and at the top, none at the bottom.
// Inputs in order: title (a text or null), icon, actionTitle, isDisabled, action.
Item {
    id: root

    property var title: null
    property string icon
    property string actionTitle
    property bool isDisabled: false
    signal action()

    readonly property lumarTheme theme: Lumar.resolve(Environment.theme)
    readonly property bool hasTitle: root.title !== null && root.title !== undefined
    readonly property real side: root.theme.layout.controlMinHeight
    readonly property real rowHeight: Math.max(control.height, root.hasTitle ? titleView.implicitHeight : 0, root.side)
    // Each side: the control or the square, then two gaps around a space that may shrink to 0.
    readonly property real titleRoom: Math.max(0, root.width - 2 * root.theme.layout.page
                                                  - 2 * (root.side + 2 * root.theme.layout.small))

    width: parent ? parent.width : implicitWidth
    implicitWidth: 2 * root.theme.layout.page + 2 * root.side + 4 * root.theme.layout.small
                   + (root.hasTitle ? titleView.implicitWidth : 0)
    implicitHeight: root.theme.layout.page + root.rowHeight

    LumarIconButton {
        id: control
        objectName: "headerControl"
        x: root.theme.layout.page
        y: root.theme.layout.page + (root.rowHeight - height) / 2
        icon: root.icon
        title: root.actionTitle
        isDisabled: root.isDisabled
        onAction: root.action()
    }

    LumarNavigationTitle {
        id: titleView
        objectName: "headerTitle"
        visible: root.hasTitle
        title: root.hasTitle ? root.title : ""
        width: Math.min(implicitWidth, root.titleRoom)
        x: (root.width - width) / 2
        y: root.theme.layout.page + (root.rowHeight - height) / 2
    }

    Item {
        objectName: "headerBalance"
        x: root.width - root.theme.layout.page - width
        y: root.theme.layout.page + (root.rowHeight - height) / 2
        width: root.side
        height: root.side
    }
}
