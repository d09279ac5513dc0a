pragma ComponentBehavior: Bound
import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit

// The card of a longer task's steps on regular glass (radius 16), 14 inside on every side, as
// wide as offered. Each step ({title, detail, state}, state "DONE", "ACTIVE", "WAITING" or
// "FAILED") is a row, in order: a 22-point marker (not scaled; a filled "accent" circle with
// the check, a "borderColorSubtle" ring with the spinner, an empty ring, a filled "errorColor"
// circle with the cross; glyphs 16 × s in "textBackgroundColor"), then the title (Figtree
// Regular 15 × s, "secondaryTextColor" while waiting) and the detail when there is one
// (Figtree Regular 12 × s, "errorColor" when failed). A row is read as one element with the
// state's value. An empty list still draws the card. A changed state springs in.
// Inputs: steps.
Item {
    id: root
    objectName: "setupStepList"

    property var steps: []

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme

    width: parent ? parent.width : implicitWidth
    implicitWidth: 320
    implicitHeight: column.implicitHeight + 28

    ControlGlassSurface {
        objectName: "setupStepCard"
        anchors.fill: parent
        radius: 16
        enabled: false
    }

    Column {
        id: column
        x: 14
        y: 14
        width: root.width - 28
        spacing: 12

        Repeater {
            model: root.steps
            delegate: Item {
                id: row
                required property var modelData
                readonly property string state: String(row.modelData.state)
                readonly property bool hasDetail: row.modelData.detail !== null && row.modelData.detail !== undefined
                readonly property string spokenValue: SetupSteps.accessibleValue(row.state)
                objectName: "setupStep_" + row.modelData.title
                width: column.width
                implicitHeight: Math.max(22, texts.implicitHeight)
                Accessible.role: Accessible.StaticText
                Accessible.name: row.hasDetail ? row.modelData.title + ", " + row.modelData.detail : row.modelData.title
                Accessible.description: row.spokenValue

                Item {
                    id: marker
                    objectName: "setupStepMarker"
                    width: 22
                    height: 22
                    readonly property bool filled: row.state === "DONE" || row.state === "FAILED"

                    Rectangle {
                        anchors.fill: parent
                        radius: 11
                        color: row.state === "DONE" ? DesignColors.asset("accent", root.scheme)
                               : row.state === "FAILED" ? DesignColors.asset("errorColor", root.scheme) : "transparent"
                        border.width: marker.filled ? 0 : 2
                        border.color: DesignColors.asset("borderColorSubtle", root.scheme)
                        Behavior on color { ColorAnimation { duration: 250 } }
                    }
                    Image {
                        objectName: "setupStepGlyph"
                        anchors.centerIn: parent
                        width: 16 * root.s
                        height: 16 * root.s
                        visible: marker.filled
                        scale: marker.filled ? 1 : 0.00001
                        opacity: marker.filled ? 1 : 0
                        Behavior on scale { SpringAnimation { spring: 4; damping: 0.5; epsilon: 0.001 } }
                        fillMode: Image.PreserveAspectFit
                        cache: false
                        sourceSize: Qt.size(width * 2, height * 2) // qmllint disable type
                        source: marker.filled
                                ? Lumar.templateIcon(AppTheme.theme.iconSource(row.state === "DONE" ? "ic_check" : "ic_x"),
                                                     DesignColors.asset("textBackgroundColor", root.scheme))
                                : ""
                    }
                    StepSpinner {
                        anchors.fill: parent
                        visible: row.state === "ACTIVE"
                    }
                }

                Column {
                    id: texts
                    anchors.left: marker.right
                    anchors.leftMargin: 12
                    anchors.right: parent.right
                    spacing: 4

                    Text {
                        objectName: "setupStepTitle"
                        width: parent.width
                        text: row.modelData.title
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: DesignKit.font("Figtree-Regular", 15 * root.s)
                        color: DesignColors.asset(row.state === "WAITING" ? "secondaryTextColor" : "primaryTextColor",
                                                  root.scheme)
                        Accessible.ignored: true
                    }
                    Text {
                        objectName: "setupStepDetail"
                        width: parent.width
                        visible: row.hasDetail
                        text: row.hasDetail ? String(row.modelData.detail) : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: DesignKit.font("Figtree-Regular", 12 * root.s)
                        color: DesignColors.asset(row.state === "FAILED" ? "errorColor" : "secondaryTextColor", root.scheme)
                        Accessible.ignored: true
                    }
                }
            }
        }
    }
}
