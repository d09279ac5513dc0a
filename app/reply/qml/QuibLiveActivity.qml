import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Mascot
import Vorla.Reply

// The row under a running reply saying what the assistant does right now: the 72 × 72 spot
// "<message id>:live" where the mascot lands, the action's caption in bold with a shimmer, the
// whole seconds the step has run (from 2 s on) and the detail on at most two lines. The time
// starts again at each new activity id; a new action brings a new caption that fades in (a new
// id with the same action keeps it). Read as one element: "caption, detail".
// Inputs in order: activity (the environment's activity map).
Item {
    id: root

    property var activity: null

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property bool reduceMotion: Environment.reduceMotion
    readonly property string messageID: root.activity ? root.activity.messageID : ""
    readonly property string stepID: root.activity ? root.activity.id : ""
    readonly property string action: root.activity ? root.activity.action : ""
    readonly property var detail: root.activity && root.activity.detail !== undefined ? root.activity.detail : null
    readonly property bool hasDetail: root.detail !== null && root.detail !== undefined
    readonly property string caption: QuibReplyRules.actionCaption(root.action)
    readonly property string elapsedText: elapsed.text
    readonly property string accessibleLabel: root.hasDetail ? root.caption + ", " + root.detail : root.caption

    objectName: "quibLiveActivity"
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight + 10.8

    Accessible.role: Accessible.StaticText
    Accessible.name: root.accessibleLabel
    Accessible.focusable: true

    QuibElapsedTime {
        id: elapsed
        stepID: root.stepID
    }

    Row {
        id: row
        y: 10.8
        spacing: 8

        ChatQuibLanding {
            objectName: "liveLanding"
            anchors.verticalCenter: parent.verticalCenter
            anchorID: root.messageID + ":live"
            landingWidth: 72
            landingHeight: 72
        }

        Column {
            id: texts
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            width: Math.max(0, root.width - 72 - 8)

            Item {
                id: captionLine
                implicitWidth: captionHolder.width + (elapsedLabel.visible ? 8 + elapsedLabel.implicitWidth : 0)
                implicitHeight: Math.max(captionHolder.height, elapsedLabel.y + elapsedLabel.implicitHeight)
                width: implicitWidth
                height: implicitHeight
                Accessible.ignored: true

                // The caption's font, for the baseline the elapsed time sits on.
                Text {
                    id: probe
                    visible: false
                    text: "A"
                    textFormat: Text.PlainText
                    font: DesignKit.font("Figtree-Bold", 15 * root.s)
                    Accessible.ignored: true
                }

                Row {
                    id: captionHolder
                    // Keyed on the action: a new action makes a new caption with a fresh shimmer.
                    Repeater {
                        model: [root.action]
                        delegate: Item {
                            id: captionItem
                            required property string modelData
                            implicitWidth: captionText.implicitWidth
                            implicitHeight: captionText.implicitHeight
                            width: implicitWidth
                            height: implicitHeight

                            Text {
                                id: captionText
                                objectName: "liveCaption"
                                text: root.caption // qmllint disable unqualified
                                textFormat: Text.PlainText
                                font: DesignKit.font("Figtree-Bold", 15 * root.s) // qmllint disable unqualified
                                color: DesignColors.asset("primaryTextColor", root.scheme) // qmllint disable unqualified
                                Accessible.ignored: true
                            }

                            QuibShimmer {
                                objectName: "liveShimmer"
                                anchors.fill: captionText
                                target: captionText
                                visible: !root.reduceMotion // qmllint disable unqualified
                                running: !root.reduceMotion // qmllint disable unqualified
                            }

                            NumberAnimation on opacity {
                                from: 0
                                to: 1
                                duration: 250
                                easing.type: Easing.OutQuad
                                running: !root.reduceMotion // qmllint disable unqualified
                            }
                        }
                    }
                }

                Text {
                    id: elapsedLabel
                    objectName: "liveElapsed"
                    x: captionHolder.width + 8
                    y: Math.max(0, probe.baselineOffset - elapsedLabel.baselineOffset)
                    text: root.elapsedText
                    visible: text !== ""
                    textFormat: Text.PlainText
                    font: DesignKit.font("Figtree-Regular", 12 * root.s)
                    color: DesignColors.asset("secondaryTextColor", root.scheme)
                    Accessible.ignored: true
                }
            }

            // Keyed on its own text: a new detail fades in.
            Repeater {
                model: root.hasDetail ? [root.detail] : []
                delegate: Text {
                    required property string modelData
                    objectName: "liveDetail"
                    width: texts.width // qmllint disable unqualified
                    text: modelData
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font: DesignKit.font("Figtree-Regular", 13 * root.s) // qmllint disable unqualified
                    color: DesignColors.asset("secondaryTextColor", root.scheme) // qmllint disable unqualified
                    Accessible.ignored: true

                    NumberAnimation on opacity {
                        from: 0
                        to: 1
                        duration: 250
                        easing.type: Easing.OutQuad
                        running: !root.reduceMotion // qmllint disable unqualified
                    }
                }
            }
        }
    }
}
