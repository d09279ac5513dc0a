import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Chat

// One scheme's worth of rows: a context divider, the compacting divider, the user's message,
// a member's message, a withheld reply, a settled reply with its rating and bar, and a failed
// reply's card.
WithScreenBackground {
    id: column

    required property int scheme

    Environment.colorScheme: column.scheme
    width: 600

    function noop() {}

    Column {
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 14

        SectionHeader { title: "Rows"; subtitle: column.scheme === Environment.Dark ? "Dark" : "Light"; topPadding: 0 }

        MessageRow {
            width: parent.width
            message: ({ id: "d", text: "Earlier messages were summarised", isDivider: true })
        }

        CompactingDivider { width: parent.width }

        MessageRow {
            width: parent.width
            message: ({ id: "u1", text: "Can you find a quiet café near the station that opens before seven?",
                        isCurrentUser: true, familyMemberId: null, mentions: [],
                        attachments: [{ kind: "DOCUMENT", fileName: "Weekend plan.pdf", id: "d1", thumbnailBytes: null },
                                      { kind: "IMAGE", fileName: null, id: "i1", thumbnailBytes: null }] })
        }

        MessageRow {
            width: parent.width
            memberColorIndex: 2
            message: ({ id: "m1", text: "I know one on Baker Street, they do good oat flat whites.",
                        isCurrentUser: false, familyMemberId: "f1", senderName: "Ada Moreno", senderInitials: "A",
                        mentions: [], attachments: [] })
        }

        MessageRow {
            width: parent.width
            message: ({ id: "w1", text: "", replyWithheld: true })
        }

        MessageRow {
            id: settled
            width: parent.width
            showsDisclaimer: true
            showsInferenceStats: true
            inferenceStatsLabel: "Hosted · Total 2.4 s · 38 tok/s"
            contextRing: ({ usage: { usedTokens: 98000, maxTokens: 128000 }, isCompacting: false,
                            isResponding: false, canCompact: true })
            message: ({ id: "r1", text: "**Café Lumen** opens at 6:30 on weekdays and is a two-minute walk from the north exit.",
                        isCurrentUser: false, familyMemberId: null, contentBlocks: [],
                        humanRating: { value: "down", ratedAt: 1 }, responseReport: null })
            Component.onCompleted: {
                settled.onRateUp = column.noop
                settled.onRateDown = column.noop
                settled.onReport = column.noop
            }
        }

        MessageRow {
            id: failed
            width: parent.width
            message: ({ id: "r2", text: "", isCurrentUser: false, familyMemberId: null, contentBlocks: [],
                        generationMetadata: null, replyFinishReason: "provider_busy", responseReport: null })
            Component.onCompleted: {
                failed.onRetryReply = column.noop
                failed.onReportFailure = column.noop
            }
        }
    }
}
