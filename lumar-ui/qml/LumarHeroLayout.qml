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
// `content` and `actions` are items made once by the caller; the layout places them.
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
    // Arrangement B.
    readonly property real pinnedContentWidth: LumarHeroGeometry.pinnedContentWidth(root.metrics, root.width)
    readonly property real minimumContentHeight: LumarHeroGeometry.pinnedMinimumHeight(root.metrics, pinned.height)
    readonly property real pinnedActionsWidth: LumarHeroGeometry.pinnedActionsWidth(root.metrics, root.width)

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    function place() {
        if (root.content) {
            root.content.parent = root.scrollActions ? scrollingContentSlot : pinnedContentSlot
            root.content.x = 0
            root.content.y = 0
            root.content.width = Qt.binding(() => root.content.parent ? root.content.parent.width : 0)
            root.content.height = Qt.binding(() => root.scrollActions || !root.content
                                              ? root.content.implicitHeight
                                              : Math.max(root.content.implicitHeight, root.minimumContentHeight))
        }
        if (root.actions) {
            root.actions.parent = root.scrollActions ? scrollingActionsSlot : pinnedActionsSlot
            root.actions.x = 0
            root.actions.y = 0
            root.actions.width = Qt.binding(() => root.actions.parent ? root.actions.parent.width : 0)
        }
    }
    onScrollActionsChanged: root.place()
    onContentChanged: root.place()
    onActionsChanged: root.place()
    Component.onCompleted: root.place()

    // Arrangement A.
    Flickable {
        id: scrolling
        objectName: "heroScrolling"
        anchors.fill: parent
        visible: root.scrollActions
        clip: true
        contentWidth: width
        contentHeight: column.height
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: contentHeight > height ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
        ScrollIndicator.vertical: ScrollIndicator { active: scrolling.contentHeight > scrolling.height; Accessible.ignored: true }

        Item {
            id: column
            objectName: "heroColumn"
            x: (scrolling.width - width) / 2
            width: root.columnWidth
            height: root.metrics.section + scrollingContentSlot.height + root.metrics.page
                    + scrollingActionsSlot.height + root.metrics.page

            Item {
                id: scrollingContentSlot
                objectName: "heroScrollingContent"
                x: root.metrics.page
                y: root.metrics.section
                width: root.scrollingContentWidth
                height: root.content && root.scrollActions ? root.content.height : 0
            }

            Item {
                id: scrollingActionsSlot
                objectName: "heroScrollingActions"
                x: root.metrics.page
                y: scrollingContentSlot.y + scrollingContentSlot.height + root.metrics.page
                width: root.scrollingContentWidth
                height: root.actions && root.scrollActions ? root.actions.height : 0
            }
        }
    }

    // Arrangement B.
    Flickable {
        id: pinned
        objectName: "heroPinned"
        width: root.width
        height: Math.max(0, root.height - pinnedFoot.height)
        visible: !root.scrollActions
        clip: true
        contentWidth: width
        contentHeight: pinnedContentSlot.height + 2 * root.metrics.section
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: contentHeight > height ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
        ScrollIndicator.vertical: ScrollIndicator { active: pinned.contentHeight > pinned.height; Accessible.ignored: true }

        Item {
            id: pinnedContentSlot
            objectName: "heroPinnedContent"
            x: (pinned.width - width) / 2
            y: root.metrics.section
            width: root.pinnedContentWidth
            height: root.content && !root.scrollActions ? Math.max(root.content.height, root.minimumContentHeight)
                                                        : root.minimumContentHeight
        }
    }

    Item {
        id: pinnedFoot
        objectName: "heroPinnedFoot"
        visible: !root.scrollActions
        y: root.height - height
        width: root.width
        height: root.scrollActions ? 0 : pinnedActionsSlot.height + root.metrics.page

        Item {
            id: pinnedActionsSlot
            objectName: "heroPinnedActions"
            x: (root.width - width) / 2
            width: root.pinnedActionsWidth
            height: root.actions && !root.scrollActions ? root.actions.height : 0
        }
    }
}
