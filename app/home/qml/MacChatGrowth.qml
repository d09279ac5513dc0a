import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Home

// The home chat card's growth: the card keeps its full footprint (`fullHeight`) while its
// visible part, clipped and standing at the bottom over MacChatCardBackground, grows from the
// 136-point strip to the full height as it appears (chatCardOpenAnimation) and shrinks back as it
// leaves (chatCardCloseAnimation). The panel fades in over 0.1 s (chatCardBackdropInAnimation)
// and out between 0.22 and 0.28 s of the close (chatCardBackdropOutAnimation). With reduced
// motion the card fades at its full height instead and never shows the strip. `finished` follows
// the end of the leaving transition. The visible part's corners are square: Qt Quick clips to
// rectangles only (the panel's corners are rounded). What the visible part stands over takes no
// focus by Tab (FocusChain.covers), nor, while the card appears and stands, what its full
// footprint will cover once grown: a Tab while it still grows never stops on a control it then
// covers. While it grows, the controls of its header take a press where they will stand once it
// has grown, as well as along the way they were shown (MovingHitShape): a person who knows where
// the header's buttons stand clicks there before they have risen to it.
// Inputs in order: fullHeight, reduceMotion, phase ("appearing", "shown", "disappearing").
Item {
    id: root

    property real fullHeight: 0
    property bool reduceMotion: false
    property string phase: "appearing"
    default property alias content: visiblePart.data
    signal finished()

    // 0 at the phase's start (the strip, or transparent), 1 shown; the animations move it.
    property real progress: 0
    property real backdrop: 0
    readonly property real stripHeight: HomeChatCardRules.growthHeight("appearing", root.fullHeight, root.reduceMotion)

    objectName: "macChatGrowth"
    height: root.fullHeight

    onPhaseChanged: {
        if (root.phase === "shown") {
            close.stop()
            backdropOut.stop()
            open.start()
            backdropIn.start()
        } else if (root.phase === "disappearing") {
            open.stop()
            backdropIn.stop()
            close.start()
            backdropOut.start()
        }
    }

    // Beneath the card's own parts, so that it covers none of its controls.
    Item {
        objectName: "macChatGrowthFootprint"
        anchors.fill: parent
        FocusChain.covers: root.phase !== "disappearing"
    }

    MacChatCardBackground {
        objectName: "macChatCardBackground"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: visiblePart.height
        opacity: root.backdrop
    }

    Item {
        id: visiblePart
        objectName: "macChatGrowthVisible"
        // What it covers of the home leaves the Tab loop.
        FocusChain.covers: true
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: root.stripHeight + (root.fullHeight - root.stripHeight) * root.progress
        clip: true
        // Its controls take a press along the way they were shown while it grows or shrinks, and
        // while it grows where they will stand once it has: its top edge (with the header under it)
        // has the rest of the growth to rise. A press there, outside it yet, still reaches them.
        ContentMotion.moving: open.running || close.running
        ContentMotion.ahead: Qt.point(0, open.running ? visiblePart.height - root.fullHeight : 0)
        containmentMask: MotionFootprint { target: visiblePart }
        opacity: root.reduceMotion ? root.progress : 1
    }

    NumberAnimation {
        id: open
        target: root
        property: "progress"
        to: 1
        duration: DesignMotion.chatCardOpenAnimation.duration
        easing.type: Easing.BezierSpline
        easing.bezierCurve: DesignMotion.chatCardOpenAnimation.bezierCurve
    }
    NumberAnimation {
        id: close
        target: root
        property: "progress"
        to: 0
        duration: DesignMotion.chatCardCloseAnimation.duration
        easing.type: Easing.BezierSpline
        easing.bezierCurve: DesignMotion.chatCardCloseAnimation.bezierCurve
        onFinished: root.finished()
    }
    NumberAnimation {
        id: backdropIn
        target: root
        property: "backdrop"
        to: 1
        duration: DesignMotion.chatCardBackdropInAnimation.duration
        easing.type: Easing.BezierSpline
        easing.bezierCurve: DesignMotion.chatCardBackdropInAnimation.bezierCurve
    }
    SequentialAnimation {
        id: backdropOut
        PauseAnimation {
            duration: DesignMotion.chatCardBackdropOutAnimation.delay
        }
        NumberAnimation {
            target: root
            property: "backdrop"
            to: 0
            duration: DesignMotion.chatCardBackdropOutAnimation.duration
            easing.type: Easing.BezierSpline
            easing.bezierCurve: DesignMotion.chatCardBackdropOutAnimation.bezierCurve
        }
    }
}
