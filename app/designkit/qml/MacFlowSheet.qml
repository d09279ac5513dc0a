import QtQuick
import PlatformUI
import Vorla.DesignKit

// The root of a flow sheet (an in-window popup): `width` by `height` as asked, kept 40 inside
// the parent window's width and content height once known, never narrower than `minWidth` nor
// lower than 280. The parent's size comes from a MacSheetParentSizeReader.
// Inputs in order: sheetWidth, sheetHeight, minWidth.
Item {
    id: root

    property real sheetWidth: 560
    property real sheetHeight: 640
    property real minWidth: 420
    default property alias content: holder.data
    // Asks the hero flow screens inside to keep their actions at the foot (the content's
    // environment value `macSheetKeepsActionsAtFoot`).
    property bool keepsActionsAtFoot: false
    property var windowSize: null

    readonly property var frame: FlowChrome.flowSheetSize(root.sheetWidth, root.sheetHeight, root.minWidth, root.windowSize)

    implicitWidth: root.frame.width
    implicitHeight: root.frame.height
    width: implicitWidth
    height: implicitHeight

    MacSheetParentSizeReader {
        objectName: "flowSheetReader"
        anchors.centerIn: parent
        onChange: size => root.windowSize = size
    }

    Item {
        id: holder
        objectName: "flowSheetContent"
        anchors.fill: parent
    }

    // The environment's named keys are set from script: the map's keys are made at run time.
    function publish() {
        holder.Environment.named.macSheetKeepsActionsAtFoot = root.keepsActionsAtFoot
    }
    onKeepsActionsAtFootChanged: root.publish()
    Component.onCompleted: root.publish()
}
