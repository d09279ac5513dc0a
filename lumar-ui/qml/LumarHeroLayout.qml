import QtQuick
import QtQuick.Controls
import PlatformUI
import LumarUI

// The page under the kit's hero screens: `content` in a vertically scrolling column centred on
// the page, and `actions` below it. With `scrollActions` the actions follow the content inside
// the scroll area, `page` apart (the column at most `contentMaxWidth` wide with `page` padding
// inside it, `section` above the content, `page` below the actions). Without it the actions are
// pinned at the foot (at most `contentMaxWidth` wide, `page` at the sides and below) and the
// content, at most `contentMaxWidth` wide with `page` outside it, gets at least the visible
// height less `section` above and below, starting `section` from the top. Widths and heights
// come from LumarHeroGeometry. The scroll areas bounce only when their content is larger than
// they are and show their scroll indicators. No on-screen keyboard covers the foot here, so
// nothing is done to keep it above one.
// `content` and `actions` are items made once by the caller; the layout places them once, each in
// the one place it keeps for it in both arrangements (the content in the scroll area, the actions
// in a view of their own over it, which scrolls with it), so that nothing leaves a reader's tree
// or the keyboard as the arrangement changes: only where they stand changes.
// Inputs in order: scrollActions, content, actions.
Item {
    id: root

    property bool scrollActions: true
    property Item content: null
    property Item actions: null

    readonly property lumarTheme theme: Lumar.resolve(Environment.theme)
    readonly property lumarLayout metrics: root.theme.layout
    // Arrangement A: the padded column and the content inside it.
    readonly property real columnWidth: LumarHeroGeometry.scrollingColumnWidth(root.metrics, root.width)
    readonly property real scrollingContentWidth: LumarHeroGeometry.scrollingContentWidth(root.metrics, root.width)
    readonly property real columnX: (root.width - root.columnWidth) / 2
    // Arrangement B: the foot holds the actions, the scroll area the rest.
    readonly property real footHeight: root.scrollActions ? 0 : actionsSlot.height + root.metrics.page
    readonly property real pinnedContentWidth: LumarHeroGeometry.pinnedContentWidth(root.metrics, root.width)
    readonly property real minimumContentHeight: LumarHeroGeometry.pinnedMinimumHeight(root.metrics, scrolling.height)
    readonly property real pinnedActionsWidth: LumarHeroGeometry.pinnedActionsWidth(root.metrics, root.width)

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    function place() {
        if (root.content) {
            root.content.parent = contentSlot
            root.content.x = 0
            root.content.y = 0
            root.content.width = Qt.binding(() => contentSlot.width)
            root.content.height = Qt.binding(() => root.scrollActions || !root.content
                                              ? root.content.implicitHeight
                                              : Math.max(root.content.implicitHeight, root.minimumContentHeight))
        }
        if (root.actions) {
            root.actions.parent = actionsSlot
            root.actions.x = 0
            root.actions.y = 0
            root.actions.width = Qt.binding(() => actionsSlot.width)
        }
    }
    onContentChanged: root.place()
    onActionsChanged: root.place()
    Component.onCompleted: root.place()

    // The scroll area: A's whole column (the content, then room for the actions), or B's content.
    Flickable {
        id: scrolling
        objectName: "heroScrolling"
        width: root.width
        height: Math.max(0, root.height - root.footHeight)
        clip: true
        contentWidth: width
        contentHeight: root.scrollActions
                       ? root.metrics.section + contentSlot.height + root.metrics.page + actionsSlot.height + root.metrics.page
                       : contentSlot.height + 2 * root.metrics.section
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: contentHeight > height ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
        ScrollIndicator.vertical: ScrollIndicator { active: scrolling.contentHeight > scrolling.height; Accessible.ignored: true }

        Item {
            id: contentSlot
            objectName: "heroContentArea"
            x: root.scrollActions ? root.columnX + root.metrics.page : (scrolling.width - width) / 2
            y: root.metrics.section
            width: root.scrollActions ? root.scrollingContentWidth : root.pinnedContentWidth
            height: root.scrollActions ? (root.content ? root.content.height : 0)
                                       : (root.content ? Math.max(root.content.height, root.minimumContentHeight)
                                                       : root.minimumContentHeight)
        }
    }

    // The actions' view: in A over the scroll area, scrolled with it (the actions `page` below
    // the content in the column; a control the keys reach scrolls both into view); in B the foot.
    // It takes no pointer of its own: a wheel or a drag beside the actions reaches the scroll area.
    Flickable {
        id: actionsView
        objectName: "heroActionsArea"
        y: root.height - height
        width: root.width
        height: root.scrollActions ? root.height : root.footHeight
        clip: true
        interactive: false
        contentWidth: width
        contentHeight: root.scrollActions ? scrolling.contentHeight : height
        // Scrolled by the keys' reveal, it takes the scroll area along.
        onContentYChanged: if (root.scrollActions && actionsView.contentY !== scrolling.contentY) scrolling.contentY = actionsView.contentY

        Binding on contentY {
            value: root.scrollActions ? scrolling.contentY : 0
        }

        Item {
            id: actionsSlot
            objectName: "heroActionsPlace"
            x: root.scrollActions ? root.columnX + root.metrics.page : (root.width - width) / 2
            y: root.scrollActions ? contentSlot.y + contentSlot.height + root.metrics.page : 0
            width: root.scrollActions ? root.scrollingContentWidth : root.pinnedActionsWidth
            height: root.actions ? root.actions.height : 0
        }
    }
}
