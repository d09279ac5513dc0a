import QtQuick
import PlatformUI
import Vorla.Mascot

// The mascot over the chat's message list: it sits on the anchor the conversation publishes
// (the reply's live row while responding, else "review" or "conversation-rest"), hops and
// glides with the screen's journey and acts out the activity. Clipped, never takes a click or a
// hover, hidden from accessibility.
Item {
    id: root

    property var journey: Environment.named.chatQuibJourney // qmllint disable type
    property var activity: Environment.named.chatQuibActivity // qmllint disable type
    property bool responding: false
    property bool replyFinished: false
    // The state at rest away from the review anchor (a QuibState raw value).
    property string rest: "ready"
    property bool mascotVisible: true
    property bool reduceMotion: Environment.reduceMotion
    // Animated images follow the reduce-motion setting on this desktop.
    property bool animatedImages: !reduceMotion

    readonly property alias state: overlayState
    readonly property alias character: character

    clip: true
    enabled: false
    Accessible.ignored: true

    ChatQuibOverlayState {
        id: overlayState
        journey: root.journey ? root.journey : null
        space: root
        activity: root.activity
        responding: root.responding
        replyFinished: root.replyFinished
        rest: root.rest
        mascotVisible: root.mascotVisible
        reduceMotion: root.reduceMotion
        animatedImages: root.animatedImages
    }

    FrameAnimation {
        running: overlayState.animating
        onTriggered: overlayState.tick()
    }

    QuibCharacter {
        id: character
        objectName: "quib"
        quibState: overlayState.characterState
        wave: root.journey ? root.journey.greetingCount : 0
        cheer: root.journey ? root.journey.cheerCount : 0
        visible: overlayState.onScreen && root.mascotVisible
        opacity: overlayState.mascotOpacity
        Behavior on opacity {
            enabled: overlayState.fades
            NumberAnimation { duration: 250; easing.type: Easing.InOutQuad }
        }
        scale: overlayState.mascotScale
        transformOrigin: Item.Center
        x: overlayState.mascotX - width / 2
        y: overlayState.mascotY - height / 2
    }
}
