import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components

// The card that asks about a family reply held back for review: the title and text the review
// map carries (sharedReplyReviewValue), the error of the last failed decision, and the buttons:
// "Share with family" and "Discard" for the author of a reply that can be shared, "Discard"
// alone when it cannot, "Discard their reply" (destructive) for any other member. Every button
// is disabled while a decision is submitted; "Share with family" shows its loading state only
// when it was the button pressed last. On regular glass, 14 inside, corners of 16.
// Inputs in order: review, isSubmitting, error, reviewAction (the card's onReview, called with "accept", "deny" or
// "cancel"); `pressed` is the card's own ("accept", "deny" or "").
Item {
    id: root

    required property var review
    property bool isSubmitting: false
    property var error: null
    property var reviewAction: null
    property string pressed: ""

    readonly property int scheme: Environment.colorScheme
    readonly property real s: MacTextSize.scale
    readonly property bool canApprove: root.review !== null && root.review.canApprove === true
    readonly property bool canAccept: root.review !== null && root.review.canAccept === true
    readonly property bool hasError: typeof root.error === "string"

    objectName: "shared-reply-review"
    implicitHeight: column.implicitHeight + 28
    Accessible.role: Accessible.Grouping
    // A group a reader names by its question, not a nameless panel.
    Accessible.name: title.text

    ControlGlassSurface {
        anchors.fill: parent
        radius: 16
    }

    Column {
        id: column
        x: 14
        y: 14
        width: root.width - 28
        spacing: 12

        Row {
            width: parent.width
            spacing: 12
            Accessible.role: Accessible.StaticText
            Accessible.name: DesignKit.sentences([title.text, body.text])

            SettingsIconBadge {
                icon: "ic_users"
                tint: DesignColors.asset("accent", root.scheme)
            }

            Column {
                width: parent.width - x
                spacing: 4

                Text {
                    id: title
                    objectName: "sharedReplyReviewTitle"
                    width: parent.width
                    text: root.review ? root.review.title : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: DesignKit.font("Figtree-Bold", 17 * root.s)
                    color: DesignColors.asset("primaryTextColor", root.scheme)
                    Accessible.ignored: true
                }

                Text {
                    id: body
                    objectName: "sharedReplyReviewText"
                    width: parent.width
                    text: root.review ? root.review.text : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: DesignKit.font("Figtree-Regular", 15 * root.s)
                    color: DesignColors.asset("secondaryTextColor", root.scheme)
                    Accessible.ignored: true
                }

                Text {
                    objectName: "sharedReplyReviewError"
                    width: parent.width
                    visible: root.hasError
                    text: root.hasError ? root.error : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: DesignKit.font("Figtree-Regular", 13 * root.s)
                    color: DesignColors.asset("errorColor", root.scheme)
                    Accessible.ignored: true
                }
            }
        }

        ProminentButton {
            objectName: "sharedReplyShare"
            width: parent.width
            visible: root.canApprove && root.canAccept
            title: DesignKit.localized("Share with family")
            icon: "ic_users"
            isLoading: root.isSubmitting && root.pressed === "accept"
            isDisabled: root.isSubmitting
            capsWidth: true
            onAction: {
                root.pressed = "accept"
                if (typeof root.reviewAction === "function") root.reviewAction("accept") // qmllint disable type
            }
        }

        TextButton {
            objectName: "sharedReplyDiscard"
            width: parent.width
            visible: root.canApprove
            title: DesignKit.localized("Discard")
            font: DesignKit.font("Figtree-SemiBold", 17 * root.s)
            keepsKeyboard: true
            isDisabled: root.isSubmitting
            onAction: {
                root.pressed = "deny"
                if (typeof root.reviewAction === "function") root.reviewAction("deny") // qmllint disable type
            }
        }

        TextButton {
            objectName: "sharedReplyDiscardTheirs"
            width: parent.width
            visible: !root.canApprove
            title: DesignKit.localized("Discard their reply")
            font: DesignKit.font("Figtree-SemiBold", 17 * root.s)
            isDestructive: true
            keepsKeyboard: true
            isDisabled: root.isSubmitting
            onAction: if (typeof root.reviewAction === "function") root.reviewAction("cancel") // qmllint disable type
        }
    }
}
