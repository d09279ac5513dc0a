import QtQuick
import QtQuick.Controls
import PlatformUI

// The scrolling form column of a sheet: the rows (the children) centred in a column `spacing`
// apart, padded by 16, at most 640 wide, at the top of a vertical scroll view that shows its
// indicator and bounces only when the form is larger than the view. It starts below a pinned
// header (the environment's `macFlowHeaderInset`) and scrolls under it. Whenever its measured
// height (the rows and padding plus the insets above and below) changes, it reports it to the
// environment's `macSheetFormHeight` when there is one.
// Inputs in order: spacing, content.
Flickable {
    id: root
    objectName: "flowForm"

    property real spacing: 16
    default property alias rows: column.data

    readonly property real headerInset: {
        const inset = root.Environment.named.macFlowHeaderInset
        return typeof inset === "number" ? inset : 0
    }
    readonly property real measuredHeight: root.contentHeight + root.topMargin + root.bottomMargin

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight
    clip: true
    topMargin: root.headerInset
    contentWidth: width
    contentHeight: padded.height
    flickableDirection: Flickable.VerticalFlick
    boundsBehavior: root.contentHeight + root.topMargin > root.height ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
    ScrollIndicator.vertical: ScrollIndicator { active: root.contentHeight + root.topMargin > root.height; Accessible.ignored: true }

    readonly property var reporter: root.Environment.named.macSheetFormHeight // qmllint disable type

    function report() {
        if (root.reporter)
            root.reporter.report(root.measuredHeight)
    }
    onMeasuredHeightChanged: root.report()
    onReporterChanged: root.report()
    // Start at the top of the content, below the header.
    onTopMarginChanged: if (root.contentY <= 0) root.contentY = -root.topMargin
    Component.onCompleted: {
        root.contentY = -root.topMargin
        root.report()
    }

    Item {
        id: padded
        objectName: "flowFormPadded"
        width: root.width
        height: column.height + 32

        Column {
            id: column
            objectName: "flowFormColumn"
            x: (padded.width - width) / 2
            y: 16
            width: Math.min(640, padded.width) - 32
            spacing: root.spacing
        }
    }
}
