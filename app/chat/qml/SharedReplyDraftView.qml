import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Reply
import Vorla.Mascot

// The family reply under review, inside the message list: the capsule "Only you can see this"
// (a lock and the caption in "secondaryTextColor" on "borderColorSubtle"), then the reply's
// blocks as a reply shows them, under the id "review-" + turn, with the mascot's 56 × 44
// landing spot "review".
// Inputs in order: review (sharedReplyReviewValue's map, or null).
Column {
    id: root

    property var review: null

    readonly property int scheme: Environment.colorScheme
    readonly property real s: MacTextSize.scale
    readonly property color secondary: DesignColors.asset("secondaryTextColor", root.scheme)

    objectName: "sharedReplyDraft"
    spacing: 8
    Accessible.role: Accessible.Grouping

    Rectangle {
        width: label.implicitWidth + 24
        height: label.implicitHeight + 8
        radius: height / 2
        color: DesignColors.asset("borderColorSubtle", root.scheme)

        Row {
            id: label
            anchors.centerIn: parent
            spacing: 4

            TemplateImage {
                anchors.verticalCenter: parent.verticalCenter
                width: 12
                height: 12
                name: "ic_lock_fill"
                color: root.secondary
            }

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: DesignKit.localized("Only you can see this")
                textFormat: Text.PlainText
                font: DesignKit.font("Figtree-SemiBold", 12 * root.s)
                color: root.secondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    Item {
        width: root.width
        height: blocks.implicitHeight

        ContentBlockView {
            id: blocks
            width: parent.width
            blocks: root.review ? root.review.blocks : []
            messageID: root.review ? "review-" + root.review.turnId : ""
        }

        ChatQuibLanding {
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchorID: "review"
            landingWidth: 56
            landingHeight: 44
        }
    }
}
