import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Reply
import Vorla.Composer

// One scheme's worth of the chat input bar, for the gallery: idle, with two tiles (the first
// hovered beside it), responding, in a family chat, and with the chain blocking the send.
WithScreenBackground {
    id: column

    required property int scheme

    Environment.colorScheme: column.scheme
    width: 560

    SecureChainView { id: verified; fixture: ({ host: "verified", verifiedAgoSeconds: 20 }) }
    SecureChainView { id: offline; fixture: ({ host: "offline" }) }

    Column {
        x: 20
        y: 20
        width: parent.width - 40
        spacing: 24

        ChatInputBar {
            width: parent.width
            placeholder: "Ask anything"
            secureChain: verified
            modelOptions: [{ id: "m", label: "Vorla Large", isActive: true, effortLabel: "High" }]
        }

        ChatInputBar {
            width: parent.width
            text: "What do these say?"
            placeholder: "Ask anything"
            secureChain: verified
            attachments: [{ kind: "Image", id: "i1", bytes: null, thumbnailBytes: null },
                          { kind: "Document", id: "d1", fileName: "quarterly-report.pdf", bytes: null }]
        }

        // The strip's tiles as a pointer sees them: the first hovered, its badge shown.
        Row {
            spacing: 8

            AttachmentBadgeStack {
                isHovered: true
                AttachmentImageTile { attachmentId: "i1" }
                badge: AttachmentRemoveBadge {}
            }

            AttachmentBadgeStack {
                AttachmentDocumentTile { fileName: "quarterly-report.pdf"; keepsFile: true }
                badge: AttachmentRemoveBadge {}
            }
        }

        ChatInputBar {
            width: parent.width
            text: "And tomorrow?"
            placeholder: "Ask anything"
            isResponding: true
            stopAction: () => {}
            secureChain: verified
        }

        ChatInputBar {
            width: parent.width
            placeholder: "Ask the family"
            isFamily: true
            showsAudience: true
            canChooseAudience: true
            secureChain: verified
        }

        ChatInputBar {
            width: parent.width
            text: "Are you there?"
            placeholder: "Ask anything"
            secureChain: offline
        }
    }
}
