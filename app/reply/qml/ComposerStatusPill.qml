import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Reply

// What the composer's trust chip draws: a glass capsule holding the status glyph and the
// status's one-word label (Figtree SemiBold 12·s, primary text for secure, can't connect and
// not verified, secondary otherwise), 12 at the sides, at least min(36·s, 44) high, tinted
// "accent" or "errorColor" at 0.14 for secure and not verified, with 4 of clickable inset above
// and below. A new status pushes its label up from below (a fade under reduce motion); each
// arrival at secure while shown counts one seal, which bounces the glyph and sweeps the glint
// (no glint under reduce motion). A pill first shown secure never celebrates.
// Inputs in order: status.
Item {
    id: root

    property int status: 0
    // Arrivals at secure while this pill is shown.
    property int seals: 0

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property bool reduceMotion: Environment.reduceMotion
    readonly property real minimumHeight: ChainRules.pillMinimumHeight(root.s)
    readonly property real capsuleHeight: Math.max(root.minimumHeight, row.implicitHeight)
    readonly property string label: ChainRules.statusLabel(root.status)
    readonly property var glassTint: ChainRules.pillGlassTint(root.status)
    // About the settling time of the spring (0.35 s, 0.85), or an ease-in-out under reduce
    // motion. Qt 6.4 can overrun a many-segment Bézier easing when an animation restarts, so
    // the spring is drawn with its closest standard curve.
    readonly property int motionDuration: Components.smoothMotionDuration(root.reduceMotion)
    readonly property int motionEasing: root.reduceMotion ? Easing.InOutQuad : Easing.OutCubic
    property string previousLabel: ""
    property int shownStatus: -1

    objectName: "composerStatusPill"
    implicitWidth: row.implicitWidth + 24
    implicitHeight: root.capsuleHeight + 8
    width: implicitWidth
    height: implicitHeight

    Component.onCompleted: root.shownStatus = root.status
    onStatusChanged: {
        if (root.shownStatus < 0) return
        root.seals = ChainRules.sealsAfter(root.seals, root.shownStatus, root.status)
        root.previousLabel = ChainRules.statusLabel(root.shownStatus)
        root.shownStatus = root.status
        change.restart()
    }

    ControlGlassSurface {
        objectName: "composerStatusGlass"
        y: 4
        width: parent.width
        height: root.capsuleHeight
        radius: height / 2
        tint: root.glassTint ? ChainRules.color(root.glassTint, root.scheme) : null
    }

    Item {
        objectName: "composerStatusCapsule"
        y: 4
        width: parent.width
        height: root.capsuleHeight
        clip: true

        Row {
            id: row
            objectName: "composerStatusRow"
            x: 12
            y: (parent.height - height) / 2
            spacing: 4

            ComposerStatusGlyph {
                objectName: "composerStatusGlyph"
                anchors.verticalCenter: parent.verticalCenter
                status: root.status
                seals: root.seals
            }

            Item {
                id: labelClip
                objectName: "composerStatusLabelClip"
                anchors.verticalCenter: parent.verticalCenter
                clip: true
                implicitWidth: Math.max(currentLabel.implicitWidth, 1)
                implicitHeight: currentLabel.implicitHeight
                width: implicitWidth
                height: implicitHeight

                Text {
                    id: leavingLabel
                    objectName: "composerStatusLeavingLabel"
                    opacity: 0
                    text: root.previousLabel
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    font: currentLabel.font
                    color: currentLabel.color
                    Accessible.ignored: true
                }

                Text {
                    id: currentLabel
                    objectName: "composerStatusLabel"
                    text: root.label
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    font: DesignKit.font("Figtree-SemiBold", 12 * root.s)
                    color: ChainRules.color(ChainRules.pillLabelTint(root.status), root.scheme)
                    Accessible.ignored: true
                }
            }
        }

        // Clipped by the capsule, so it shows only while it crosses the pill; absent under
        // reduce motion.
        Loader {
            objectName: "composerStatusGlintLoader"
            anchors.fill: parent
            active: !root.reduceMotion
            sourceComponent: ComposerStatusGlint {
                seals: root.seals // qmllint disable unqualified
            }
        }
    }

    // The new label comes up from below while the old one leaves upwards, or they cross-fade.
    ParallelAnimation {
        id: change
        objectName: "composerStatusChange"
        NumberAnimation { target: currentLabel; property: "y"; from: root.reduceMotion ? 0 : labelClip.height; to: 0
                          duration: root.motionDuration
                          easing.type: root.motionEasing }
        NumberAnimation { target: currentLabel; property: "opacity"; from: root.reduceMotion ? 0 : 1; to: 1
                          duration: root.motionDuration; easing.type: root.motionEasing }
        NumberAnimation { target: leavingLabel; property: "y"; from: 0; to: root.reduceMotion ? 0 : -labelClip.height
                          duration: root.motionDuration
                          easing.type: root.motionEasing }
        NumberAnimation { target: leavingLabel; property: "opacity"; from: 1; to: root.reduceMotion ? 0 : 1
                          duration: root.motionDuration; easing.type: root.motionEasing }
        onFinished: leavingLabel.opacity = 0
    }
}
