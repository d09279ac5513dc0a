import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Reply

// The icon at the start of the composer's status pill: the status's icon in its tint (a lock,
// the open lock, "ic_wifi_off" or "ic_cloud_alert"), 12·s square; a ping behind it while
// connecting or reconnecting; each change of `seals` a bounce to 1.45 and back (two springs of
// duration 0.5, over 0.14 s and 0.4 s) and one ring outwards. Under reduce motion: no ping, no
// ring, a bounce that peaks at 1.0, and an icon change that only fades. Hidden from
// accessibility: the pill's label and the chip carry the meaning.
// Inputs in order: status, seals.
Item {
    id: root

    property int status: 0
    property int seals: 0

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property bool reduceMotion: Environment.reduceMotion
    readonly property color tint: ChainRules.color(ChainRules.statusTint(root.status), root.scheme)
    readonly property string icon: ChainRules.glyphIcon(root.status)
    readonly property bool pings: ChainRules.glyphPings(root.status, root.reduceMotion)
    readonly property real bouncePeak: ChainRules.bouncePeak(root.reduceMotion)
    property real bounce: 1.0

    objectName: "composerStatusGlyph"
    implicitWidth: 12 * root.s
    implicitHeight: 12 * root.s
    width: implicitWidth
    height: implicitHeight
    Accessible.ignored: true

    onSealsChanged: bounceAnimation.restart()
    // The first icon is no change.
    property bool settled: false
    Component.onCompleted: root.settled = true
    onIconChanged: if (root.settled) iconChange.restart()

    Loader {
        objectName: "composerStatusRippleLoader"
        anchors.fill: parent
        active: !root.reduceMotion
        sourceComponent: ComposerStatusRipple {
            seals: root.seals // qmllint disable unqualified
            tint: root.tint // qmllint disable unqualified
        }
    }

    Item {
        id: framed
        objectName: "composerStatusFrame"
        anchors.fill: parent
        scale: root.bounce

        Loader {
            objectName: "composerStatusPingLoader"
            anchors.fill: parent
            active: root.pings
            sourceComponent: ComposerStatusPing {
                tint: DesignColors.asset("secondaryTextColor", root.scheme) // qmllint disable unqualified
            }
        }

        Image {
            id: image
            objectName: "composerStatusIcon"
            anchors.fill: parent
            fillMode: Image.PreserveAspectFit
            cache: false
            sourceSize: Qt.size(Math.ceil(width * 2), Math.ceil(height * 2)) // qmllint disable type
            source: Lumar.templateIcon(AppTheme.theme.iconSource(root.icon), root.tint)
        }
    }

    // A new icon fades in, growing unless motion is reduced.
    ParallelAnimation {
        id: iconChange
        NumberAnimation { target: image; property: "opacity"; from: 0; to: 1; duration: 200 }
        NumberAnimation { target: image; property: "scale"; from: root.reduceMotion ? 1 : 0.6; to: 1; duration: 200 }
    }

    SequentialAnimation {
        id: bounceAnimation
        objectName: "composerStatusBounce"
        NumberAnimation {
            target: root; property: "bounce"; to: root.bouncePeak; duration: 140
            easing.type: Easing.OutCubic
        }
        NumberAnimation {
            target: root; property: "bounce"; to: 1.0; duration: 400
            easing.type: Easing.OutCubic
        }
    }
}
