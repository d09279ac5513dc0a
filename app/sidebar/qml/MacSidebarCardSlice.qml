import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Sidebar

// The card behind one sidebar row: a rounded rectangle (radius 16) in "macSidebarCardColor" with
// the `highlight` over it and a 1-point "borderColorSubtle" stroke inside its edge. It reaches 16
// points past the row's top unless `isFirst` and past its bottom unless `isLast`, clipped to the
// row, so a group's rows read as one card; below the first row a divider inset 12 on the
// leading edge. It takes no input. Inputs in order: isFirst, isLast, highlight.
Item {
    id: root
    objectName: "macSidebarCardSlice"

    property bool isFirst: true
    property bool isLast: true
    property color highlight: "transparent"

    readonly property var geometry: MacSidebarChrome.cardSlice(root.isFirst, root.isLast)
    readonly property int scheme: Environment.colorScheme

    clip: true
    enabled: false

    Item {
        objectName: "macSidebarCard"
        x: 0
        y: -root.geometry.topReach
        width: root.width
        height: root.height + root.geometry.topReach + root.geometry.bottomReach

        Rectangle {
            objectName: "macSidebarCardFill"
            anchors.fill: parent
            radius: root.geometry.cornerRadius
            color: DesignColors.asset("macSidebarCardColor", root.scheme)
        }
        Rectangle {
            objectName: "macSidebarCardHighlight"
            anchors.fill: parent
            radius: root.geometry.cornerRadius
            color: root.highlight
        }
        Rectangle {
            objectName: "macSidebarCardStroke"
            anchors.fill: parent
            radius: root.geometry.cornerRadius
            color: "transparent"
            border.color: DesignColors.asset("borderColorSubtle", root.scheme)
            border.width: root.geometry.strokeWidth
        }
    }

    Rectangle {
        objectName: "macSidebarCardDivider"
        visible: root.geometry.showsDivider
        x: root.geometry.dividerInset
        y: 0
        width: root.width - root.geometry.dividerInset
        height: 1
        color: DesignColors.asset("borderColorSubtle", root.scheme)
    }
}
