import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit

// Declares a screen's refresh offer around its content (the children): the content sees the
// offer as the environment's `macFlowRefresh`, which the sheet header of its modal flow
// scaffold shows as a refresh button; the menu's "Refresh" runs it while the window is key and
// the offer is not disabled. The runner is made once, with the control, and lives with it (and
// with any refresh in flight). `action` is a MacRefreshAction from a view model: a blocking
// callable, run on the Default pool.
// Inputs in order: help, isDisabled, action.
Item {
    id: root

    property string help
    property bool isDisabled: false
    property macRefreshAction action
    default property alias content: holder.data

    // Made once: nothing this binding reads ever changes.
    readonly property macRefreshRunnerRef runnerRef: FlowChrome.newRunner()
    readonly property macFlowRefresh offer: FlowChrome.flowRefresh(root.help, root.isDisabled, root.runnerRef, root.action)

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    MacKeyWindowActionReader {
        objectName: "refreshMenuOffer"
        anchors.centerIn: parent
        command: MacKeyWindowAction.flowRefresh
        action: root.isDisabled ? undefined : function() { root.offer.run() }
    }

    Item {
        id: holder
        objectName: "refreshControlContent"
        anchors.fill: parent
    }

    // The environment's named keys are set from script: the map's keys are made at run time.
    function publish() {
        holder.Environment.named.macFlowRefresh = root.offer
    }
    onOfferChanged: root.publish()
    Component.onCompleted: root.publish()
}
