import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Chat

// One scheme's worth of the two popovers' content, each on its card.
WithScreenBackground {
    id: column

    required property int scheme

    Environment.colorScheme: column.scheme
    width: 400

    component Card: Rectangle {
        radius: 12
        color: DesignColors.asset("foregroundColor", column.scheme)
        border.width: 1
        border.color: DesignColors.asset("borderColorSubtle", column.scheme)
    }

    Column {
        x: 16
        y: 16
        spacing: 14

        SectionHeader { title: "Popovers"; subtitle: column.scheme === Environment.Dark ? "Dark" : "Light"; topPadding: 0 }

        Card {
            width: detail.implicitWidth
            height: detail.implicitHeight
            ContextWindowDetail {
                id: detail
                usage: ({ usedTokens: 98000, maxTokens: 131072 })
                canCompact: true
                isPopover: true
            }
        }

        Card {
            width: stats.implicitWidth
            height: stats.implicitHeight
            InferenceStatsContent {
                id: stats
                summary: ChatRowRules.statsSummary("Hosted · Total 2.4 s · First token 310 ms · 38 tok/s · 912 tokens")
            }
        }

        Card {
            width: empty.implicitWidth
            height: empty.implicitHeight
            InferenceStatsEmpty { id: empty }
        }
    }
}
