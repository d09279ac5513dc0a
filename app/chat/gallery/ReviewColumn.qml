import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Chat

// One scheme's worth of review: the author's card for a reply that can be shared (with the
// error of a failed decision), the author's card for one that cannot, another member's card,
// and the draft as the message list shows it.
WithScreenBackground {
    id: column

    required property int scheme

    Environment.colorScheme: column.scheme
    width: 600

    Column {
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 16

        SectionHeader { title: "Shared reply review"; subtitle: column.scheme === Environment.Dark ? "Dark" : "Light"; topPadding: 0 }

        SharedReplyReviewCard {
            width: parent.width
            review: ({ canApprove: true, canAccept: true, title: "Share this reply with your family?",
                       text: "Vorla used Calendar and your location for this reply. It stays private until you share it." })
            error: "That didn\u2019t go through. Try again."
        }

        SharedReplyReviewCard {
            width: parent.width
            review: ({ canApprove: true, canAccept: false, title: "Part of this reply can\u2019t be shown",
                       text: "This version of Vorla can\u2019t show all of it, so it can\u2019t be shared. Update Vorla to share it, or discard it." })
        }

        SharedReplyReviewCard {
            width: parent.width
            review: ({ canApprove: false, canAccept: false, title: "A reply is waiting on its author",
                       text: "It stays private until they share it. Discard it to keep chatting." })
        }

        SharedReplyDraftView {
            width: parent.width
            review: ({ turnId: "t1", blocks: [{ kind: "text", text: "Your next dentist visit is on Tuesday at 9:30, ten minutes from home.", isStreaming: false }] })
        }
    }
}
