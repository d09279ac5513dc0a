import QtQuick
import QtQuick.Templates as T
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Chat

// The context ring in a 44-point square, the ring `ringSize` across (line 2.5, subdued); a
// click opens the detail in a popover (a click never closes it). The popover closes by itself
// when a running compaction ends, not when one starts. Spoken "Context window", the percent
// label and " full", or "Not measured yet".
// Inputs in order: ringState (the state: {usage, isCompacting, isResponding, canCompact, onCompact}), ringSize.
Item {
    id: root

    property var ringState: null
    property real ringSize: 16
    property bool showDetail: false

    readonly property var usage: root.ringState ? root.ringState.usage : ({ usedTokens: 0, maxTokens: 0 })
    readonly property bool isCompacting: root.ringState ? root.ringState.isCompacting === true : false
    readonly property var percentLabel: ChatRowRules.percentLabel(root.usage)

    objectName: "contextRingButton"
    implicitWidth: 44
    implicitHeight: 44

    Component.onCompleted: detail.onCompact = () => {
        if (root.ringState && typeof root.ringState.onCompact === "function")
            root.ringState.onCompact()
    }

    onIsCompactingChanged: {
        if (!root.isCompacting)
            root.showDetail = false
    }

    T.AbstractButton {
        id: button
        objectName: "contextRingArea"
        anchors.fill: parent
        Accessible.role: Accessible.Button
        Accessible.name: DesignKit.localized("Context window")
        Accessible.description: root.percentLabel !== null && root.percentLabel !== undefined
                                ? root.percentLabel + DesignKit.localized(" full") : DesignKit.localized("Not measured yet")
        onClicked: root.showDetail = true

        contentItem: Item {
            ContextWindowIndicator {
                anchors.centerIn: parent
                width: root.ringSize
                height: root.ringSize
                fraction: ChatRowRules.usageFraction(root.usage)
                lineWidth: 2.5
                showsPercentage: false
                labelFont: DesignKit.font("Figtree-Regular", 11 * MacTextSize.scale)
                subdued: true
            }
        }
    }

    ChatPopover {
        id: popover
        objectName: "contextRingPopover"
        parent: root
        visible: root.showDetail
        onClosed: root.showDetail = false

        ContextWindowDetail {
            id: detail
            objectName: "contextRingDetail"
            usage: root.usage
            isCompacting: root.isCompacting
            isResponding: root.ringState ? root.ringState.isResponding === true : false
            canCompact: root.ringState ? root.ringState.canCompact === true : false
            isPopover: true
        }
    }
}
