import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Chat

// "ic_terminal" (16 × s, "secondaryTextColor") in a 44-point square; a click opens the
// reply's metrics in a popover: the table of the parsed line (scrolling when it does not fit
// the window), or the explanation when there is no line. Spoken "Debug metrics" and the
// headline value, or "None for this response".
// Inputs in order: stats (text or null).
Item {
    id: root

    property var stats: null
    property bool isShowingStats: false

    readonly property real s: MacTextSize.scale
    readonly property bool hasStats: root.stats !== null && root.stats !== undefined
    readonly property var headline: root.hasStats ? ChatRowRules.statsHeadline(root.stats) : null

    objectName: "inferenceStatsButton"
    implicitWidth: 44
    implicitHeight: 44

    T.AbstractButton {
        objectName: "inferenceStatsArea"
        anchors.fill: parent
        Accessible.role: Accessible.Button
        Accessible.name: DesignKit.localized("Debug metrics")
        Accessible.description: root.headline !== null && root.headline !== undefined
                                ? root.headline : DesignKit.localized("None for this response")
        onClicked: root.isShowingStats = true

        contentItem: Item {
            TemplateImage {
                anchors.centerIn: parent
                width: 16 * root.s
                height: 16 * root.s
                name: "ic_terminal"
                color: DesignColors.asset("secondaryTextColor", Environment.colorScheme)
            }
        }
    }

    ChatPopover {
        id: popover
        objectName: "inferenceStatsPopover"
        parent: root
        visible: root.isShowingStats
        onClosed: root.isShowingStats = false
        // The height the table may take before it scrolls.
        readonly property real room: Math.max(120, (root.Window.height > 0 ? root.Window.height : 600) - 40)

        contentItem: Loader {
            objectName: "inferenceStatsPopoverContent"
            sourceComponent: root.hasStats ? tableView : emptyView
        }
    }

    Component {
        id: tableView
        ScrollView {
            id: scroller
            objectName: "inferenceStatsScroll"
            implicitWidth: table.implicitWidth
            implicitHeight: Math.min(table.implicitHeight, popover.room) // qmllint disable unqualified
            ScrollBar.vertical.policy: table.implicitHeight > popover.room ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff // qmllint disable unqualified
            InferenceStatsContent {
                id: table
                summary: ChatRowRules.statsSummary(root.stats) // qmllint disable unqualified
            }
        }
    }

    Component {
        id: emptyView
        InferenceStatsEmpty {}
    }
}
