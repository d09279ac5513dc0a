import QtQuick
import PlatformUI
import Vorla.DesignKit

// The root of a sheet (an in-window popup) sized by its form: 460 wide and as tall as the
// FlowForm inside reports (480 until it does), at most the parent window's content height less
// 40 and at least 280 (the floor wins). The form reports through the environment's
// `macSheetFormHeight`; the parent's size comes from a MacSheetParentSizeReader. Sizes are
// stored as reported.
Item {
    id: root

    default property alias content: holder.data
    // Asks the hero flow screens inside to keep their actions at the foot (the content's
    // environment value `macSheetKeepsActionsAtFoot`).
    property bool keepsActionsAtFoot: false
    property var formHeight: null
    property var windowSize: null

    implicitWidth: 460
    implicitHeight: FlowChrome.fittedSheetHeight(root.windowSize, root.formHeight)
    width: implicitWidth
    height: implicitHeight

    QtObject {
        id: reporter
        function report(height: real) { root.formHeight = height }
    }

    MacSheetParentSizeReader {
        objectName: "fittedSheetReader"
        anchors.centerIn: parent
        onChange: size => root.windowSize = size
    }

    Item {
        id: holder
        objectName: "fittedSheetContent"
        anchors.fill: parent
    }

    // The environment's named keys are set from script: the map's keys are made at run time.
    function publish() {
        holder.Environment.named.macSheetFormHeight = reporter
        holder.Environment.named.macSheetKeepsActionsAtFoot = root.keepsActionsAtFoot
    }
    onKeepsActionsAtFootChanged: root.publish()
    Component.onCompleted: root.publish()
}
