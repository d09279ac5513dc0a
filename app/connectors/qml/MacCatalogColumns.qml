import QtQuick
import PlatformUI
import Vorla.DesignKit

// The two columns of a catalogue screen, top aligned, side by side without spacing: the list
// (`catalog`) between 300 and 360 wide (half of the width, held inside those bounds), a
// one-pixel divider, and the detail (`detail`) at most 640 wide, centred in what is left.
// Inputs in order: catalog, detail (components).
Item {
    id: root

    property Component catalog: null
    property Component detail: null

    readonly property real catalogWidth: Math.min(360, Math.max(300, (root.width - 1) / 2))
    readonly property real detailRoom: Math.max(0, root.width - root.catalogWidth - 1)

    objectName: "macCatalogColumns"
    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight
    implicitWidth: 900
    implicitHeight: 680

    Loader {
        id: catalogView
        objectName: "catalogColumn"
        width: root.catalogWidth
        height: root.height
        sourceComponent: root.catalog
    }

    Rectangle {
        objectName: "catalogDivider"
        x: root.catalogWidth
        width: 1
        height: root.height
        color: DesignColors.asset("borderColorSubtle", Environment.colorScheme)
    }

    Item {
        objectName: "detailRoom"
        x: root.catalogWidth + 1
        width: root.detailRoom
        height: root.height

        Loader {
            objectName: "detailColumn"
            width: Math.min(640, parent.width)
            height: parent.height
            anchors.horizontalCenter: parent.horizontalCenter
            sourceComponent: root.detail
        }
    }
}
