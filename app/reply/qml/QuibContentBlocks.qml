import QtQuick
import PlatformUI
import Vorla.Mascot
import Vorla.Markdown
import Vorla.Reply

// The content blocks of one assistant message, top to bottom 12 apart: per segment the trail
// of its receipts and the block shown in full (the text as chat Markdown, a typing preview
// while it streams, or a rich tool card), then, for the message the mascot works on (the
// environment's "chatQuibActivity"), the trailer: while it writes, the 56 × 44 spot
// "<id>:writing" where it settles, else the live row. While it writes here the whole stack is
// published as "<id>:reply". Keeps no state: everything follows the blocks, the id and the
// activity.
// Inputs in order: blocks (QuibReplyRules' block maps), messageID, replyDescription (what tells
// this reply's chips from another reply's, see QuibReceiptChip).
Item {
    id: root

    property var blocks: []
    property string messageID: ""
    property string replyDescription: ""

    readonly property var activity: Environment.named.chatQuibActivity ?? null // qmllint disable type
    readonly property var ownActivity: root.activity && root.activity.messageID === root.messageID ? root.activity : null
    readonly property bool writesHere: root.ownActivity !== null && root.ownActivity.action === "writing"
    readonly property bool showsLive: root.ownActivity !== null && !root.writesHere
                                      && root.ownActivity.action !== "preparing"
    readonly property var segments: QuibReplyRules.segments(root.blocks || [], root.messageID, root.activity)

    objectName: "quibContentBlocks"
    implicitWidth: stack.implicitWidth
    implicitHeight: stack.implicitHeight

    Column {
        id: stack
        objectName: "contentStack"
        width: root.width
        spacing: 12

        // By position: a segment keeps its views while the reply streams into it.
        Repeater {
            model: root.segments.length
            delegate: Column {
                id: segmentView
                required property int index
                readonly property var segment: root.segments[index] ?? ({}) // qmllint disable unqualified
                readonly property var receipts: segmentView.segment.receipts || []
                readonly property string content: segmentView.segment.content ?? ""

                objectName: "segment"
                width: stack.width // qmllint disable unqualified
                spacing: 12
                visible: segmentView.receipts.length > 0 || segmentView.content !== ""

                QuibToolTrail {
                    width: parent.width
                    visible: segmentView.receipts.length > 0
                    receipts: segmentView.receipts
                    replyDescription: root.replyDescription // qmllint disable unqualified
                }

                MarkdownText {
                    objectName: "segmentText"
                    width: parent.width
                    visible: segmentView.content === "text"
                    text: visible ? segmentView.segment.text : ""
                    isTypingPreview: segmentView.segment.isStreaming === true
                    style: MarkdownTextState.Chat
                    linksAddresses: false
                }

                Loader {
                    width: parent.width
                    active: segmentView.content === "rich"
                    visible: active
                    sourceComponent: RichToolPresentationView {
                        presentation: segmentView.segment.presentation ?? null // qmllint disable unqualified
                    }
                }
            }
        }

        ChatQuibLanding {
            objectName: "writingLanding"
            visible: root.writesHere
            anchorID: root.writesHere ? root.messageID + ":writing" : ""
            landingWidth: 56
            landingHeight: 44
        }

        QuibToolTrail {
            id: trailer
            objectName: "trailerTrail"
            width: stack.width
            // Shown while its live row is, fading out included.
            visible: trailer.showsAnything
            activity: root.showsLive ? root.ownActivity : null
        }
    }

    // The whole stack while the mascot writes this reply. It sits beside the stack, not in it:
    // sized from the stack, inside it, it would resize what it measures.
    ChatQuibAnchor {
        objectName: "replyAnchor"
        x: stack.x
        y: stack.y
        width: stack.width
        height: stack.height
        anchorID: root.writesHere ? root.messageID + ":reply" : ""
    }
}
