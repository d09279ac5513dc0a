import QtQuick
import QtQuick.Templates as T
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components

// The composer's capsule that shows who the chat goes to, "Private" (you alone) or "Family",
// and asks to switch with one click: a click only reports the opposite of `isFamily` through
// `choose`; the look follows the caller's new value. The icon ("ic_quibs" for the family,
// "ic_quib" alone, 12 square, "accent" or "secondaryTextColor") fades and scales in, the word
// (Figtree SemiBold 12 × s) is pushed in from below inside its clip; under reduce motion both
// only fade and the spring gives way to an ease-in-out. 12 of side padding, at least 36 × s
// high but never more than 44, on glass tinted "accent" at 12 % for the family, 4 of padding
// above and below; disabled it takes no clicks and is drawn at 0.6. Each change of audience
// plays the selection tick. Read as "Send to" with the audience, and, only while enabled, the
// hint of what a click does.
// Inputs in order: isFamily, isEnabled, onChoose.
T.AbstractButton {
    id: root

    property bool isFamily: false
    property bool isEnabled: true

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property bool reduceMotion: Environment.reduceMotion
    readonly property string word: root.isFamily ? DesignKit.localized("Family") : DesignKit.localized("Private")
    readonly property real chipHeight: Math.max(Math.min(36 * root.s, 44), row.implicitHeight)
    readonly property string accessibilityLabel: DesignKit.localized("Send to")
    readonly property string accessibilityValue: root.word
    readonly property string accessibilityHint: Components.audienceHint(root.isFamily, root.isEnabled)
    // The spring of the design kit, or an ease-in-out under reduce motion.
    readonly property int motionDuration: Components.smoothMotionDuration(root.reduceMotion)
    readonly property var motionCurve: Components.smoothMotion(root.reduceMotion)

    property string previousWord: ""
    // Set once the chip is complete: the value it is made with is no change of audience.
    property bool isComplete: false

    signal choose(bool isFamily)

    objectName: "composerAudienceChip"
    padding: 0
    // Reached by Tab, never by a click: a click leaves the keyboard in the composer's text.
    focusPolicy: Qt.TabFocus
    enabled: root.isEnabled
    opacity: root.isEnabled ? 1 : 0.6
    implicitWidth: row.implicitWidth + 24
    implicitHeight: root.chipHeight + 8

    Accessible.role: Accessible.Button
    Accessible.name: root.accessibilityLabel
    Accessible.description: DesignKit.sentences([root.accessibilityValue, root.accessibilityHint])

    Component.onCompleted: root.isComplete = true
    onClicked: root.choose(!root.isFamily)
    onIsFamilyChanged: {
        if (!root.isComplete) return
        Haptics.selection()
        root.previousWord = root.isFamily ? DesignKit.localized("Private") : DesignKit.localized("Family")
        change.restart()
    }

    Behavior on opacity {
        NumberAnimation { duration: root.motionDuration; easing: root.motionCurve }
    }

    background: Item {
        ControlGlassSurface {
            objectName: "audienceGlass"
            y: 4
            width: parent.width
            height: root.chipHeight
            radius: height / 2
            tint: root.isFamily ? DesignKit.withOpacity(DesignColors.asset("accent", root.scheme), 0.12) : null
            hovered: root.hovered
            pressed: root.pressed
        }
    }

    // The template brings no content of its own to defer to.
    contentItem: Item { // qmllint disable deferred-property-id
        Row {
            id: row
            objectName: "audienceRow"
            x: 12
            y: 4 + (root.chipHeight - height) / 2
            spacing: 4

            Image {
                id: icon
                objectName: "audienceIcon"
                anchors.verticalCenter: parent.verticalCenter
                width: 12
                height: 12
                fillMode: Image.PreserveAspectFit
                cache: false
                sourceSize: Qt.size(12, 12) // qmllint disable type
                source: Lumar.templateIcon(AppTheme.theme.iconSource(root.isFamily ? "ic_quibs" : "ic_quib"),
                                           DesignColors.asset(root.isFamily ? "accent" : "secondaryTextColor", root.scheme))
                Accessible.ignored: true
            }

            Item {
                id: wordClip
                objectName: "audienceWordClip"
                anchors.verticalCenter: parent.verticalCenter
                clip: true
                implicitWidth: currentWord.implicitWidth
                implicitHeight: currentWord.implicitHeight
                width: implicitWidth
                height: implicitHeight

                Text {
                    id: leavingWord
                    objectName: "audienceLeavingWord"
                    opacity: 0
                    text: root.previousWord
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    font: currentWord.font
                    color: currentWord.color
                    Accessible.ignored: true
                }

                Text {
                    id: currentWord
                    objectName: "audienceWord"
                    text: root.word
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    font: DesignKit.font("Figtree-SemiBold", 12 * root.s)
                    color: DesignColors.asset("primaryTextColor", root.scheme)
                    Accessible.ignored: true
                }
            }
        }
    }

    // A change of audience: the icon fades in (and grows, unless motion is reduced); the new
    // word pushes the old one out upwards (or they cross-fade).
    ParallelAnimation {
        id: change
        objectName: "audienceChange"

        NumberAnimation { target: icon; property: "opacity"; from: 0; to: 1; duration: root.motionDuration; easing: root.motionCurve }
        NumberAnimation { target: icon; property: "scale"; from: root.reduceMotion ? 1 : 0.5; to: 1; duration: root.motionDuration; easing: root.motionCurve }
        NumberAnimation { target: currentWord; property: "y"; from: root.reduceMotion ? 0 : wordClip.height; to: 0
                          duration: root.motionDuration; easing: root.motionCurve }
        NumberAnimation { target: currentWord; property: "opacity"; from: root.reduceMotion ? 0 : 1; to: 1
                          duration: root.motionDuration; easing: root.motionCurve }
        NumberAnimation { target: leavingWord; property: "y"; from: 0; to: root.reduceMotion ? 0 : -wordClip.height
                          duration: root.motionDuration; easing: root.motionCurve }
        NumberAnimation { target: leavingWord; property: "opacity"; from: 1; to: root.reduceMotion ? 0 : 1
                          duration: root.motionDuration; easing: root.motionCurve }

        onFinished: leavingWord.opacity = 0
    }
}
