import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Sidebar

// The chrome every sidebar row wears around its content (the children): the row's identity
// `item` as its tag, a MacSidebarCardSlice behind it 8 points in from both sides with the
// highlight ("primaryTextColor" at 0.12 while `isSelected`, 0.1 while `hoveredItem` is this item,
// else clear), and hover tracking: entering reports this item, leaving reports none only while
// the marker is still this item (so A's late exit leaves B hovered). The owner keeps the marker:
// `hoveredItemEdited` hands it the new value. The selected row is the list's current row:
// assistive technologies read it as selected and, while the list holds the keyboard
// (`isListFocused`), as the focus (announced once as the arrows move it or the list takes the
// keyboard; the keyboard stays with the list). The owner gives the row its role and name.
// Inputs in order: item, isFirst, isLast, hoveredItem, isSelected, isListFocused.
Item {
    id: root
    objectName: "macSidebarRow"

    property var item: null
    property bool isFirst: true
    property bool isLast: true
    property var hoveredItem: null
    property bool isSelected: false
    property bool isListFocused: false
    signal hoveredItemEdited(var item)

    default property alias content: holder.data
    readonly property var tag: root.item
    readonly property real highlightOpacity: MacSidebarChrome.highlightOpacity(root.isSelected, root.hoveredItem, root.item)
    readonly property var geometry: MacSidebarChrome.cardSlice(root.isFirst, root.isLast)

    implicitWidth: holder.childrenRect.width + 2 * root.geometry.sideInset
    implicitHeight: holder.childrenRect.height

    readonly property bool isCurrent: root.isSelected && root.isListFocused
    Accessible.selected: root.isSelected
    Accessible.focused: root.isCurrent
    AccessibleFocus.isCurrent: root.isCurrent
    // The row made anew for the same item (the list's model written again) is the same row.
    AccessibleFocus.rowKey: JSON.stringify(root.item)

    MacSidebarCardSlice {
        objectName: "macSidebarRowSlice"
        x: root.geometry.sideInset
        width: root.width - 2 * root.geometry.sideInset
        height: root.height
        isFirst: root.isFirst
        isLast: root.isLast
        highlight: DesignKit.withOpacity(DesignColors.asset("primaryTextColor", Environment.colorScheme), root.highlightOpacity)
    }

    Item {
        id: holder
        objectName: "macSidebarRowContent"
        x: root.geometry.sideInset
        width: root.width - 2 * root.geometry.sideInset
        height: root.height
    }

    HoverHandler {
        id: hover
        onHoveredChanged: root.hoveredItemEdited(hover.hovered ? MacSidebarChrome.afterEntry(root.item) : MacSidebarChrome.afterExit(root.hoveredItem, root.item))
    }
}
