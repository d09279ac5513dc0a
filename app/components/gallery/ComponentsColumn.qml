import QtQuick
import PlatformUI
import LumarUI
import Vorla.DesignKit
import Vorla.Components

// One scheme's worth of every shared small view, for the gallery.
WithScreenBackground {
    id: column

    required property int scheme

    Environment.colorScheme: column.scheme
    width: 440

    Column {
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 10

        SectionHeader { title: "Sign-in"; subtitle: column.scheme === Environment.Dark ? "Dark" : "Light"; topPadding: 0 }
        FlowAcknowledgment { label: "I agree to the Privacy Policy and the Terms of Service"; isOn: true }
        FlowAcknowledgment { label: "I understand that this deletes my data"; isDestructive: true }
        FlowAcknowledgment { label: "Disabled"; isDisabled: true }
        LegalDocumentsCard {}
        HandoffCard {
            label: "We sent a link to"
            value: "ada.lovelace@example.com"
            action: Component { TextButton { title: "Open Mail" } }
        }

        SectionHeader { title: "Settings rows"; subtitle: "Card, row, badge, chevron, dot" }
        RoundedCard {
            width: parent.width
            height: settingsRows.implicitHeight
            Column {
                id: settingsRows
                width: parent.width
                SettingsCard {
                    title: "Text size"; subtitle: "How large the app's text is"; leadingBadge: "ic_sparkles"
                    trailingText: "Larger"; showsChevron: true; action: () => {}
                }
                SettingsCard {
                    title: "A title with an extraordinarily-long-unbreakable-word"; leadingIcon: "ic_blocks"
                    trailingText: "Value"; showsAttentionDot: true
                }
                SettingsCard {
                    title: "Loading"; detail: "Checking the model"; leadingBadge: "ic_bot"
                    showsChevron: true; isLoading: true; action: () => {}
                }
                SettingsRow {
                    title: "Ada"; subtitle: "Owner"; showsAttentionDot: true
                    leading: Component { MemberAvatar { name: "ada"; colorIndex: 0; size: 36 } }
                    trailing: Component {
                        RowOptionsMenu {
                            accessibilityLabel: "Options"
                            options: [RowOption { title: "Remove from family"; icon: "ic_x"; isDestructive: true }]
                        }
                    }
                }
                SettingsRow {
                    title: "Claude"; subtitle: "2 spaces"
                    leading: Component { AgentLogoBadge { icon: "agent_logo_claude" } }
                    trailing: Component { SettingsChevron {} }
                    action: () => {}
                }
                AgentsCardDivider {}
                AgentsCardMessage {
                    text: "No agents are linked yet."
                    trailing: Component { TextButton { title: "Link" } }
                }
            }
        }

        SectionHeader { title: "Chat and composer"; subtitle: "Note label, audience chip, pulsing dot" }
        Row {
            spacing: 12
            ChatNoteLabel { text: "Dentist, 2 days left"; anchors.verticalCenter: parent.verticalCenter }
            ComposerAudienceChip { isFamily: false }
            ComposerAudienceChip { isFamily: true }
            ComposerAudienceChip { isFamily: true; isEnabled: false }
            PulsingDot {
                isAnimated: false; size: 10; anchors.verticalCenter: parent.verticalCenter
                color: DesignColors.asset("secondaryTextColor", column.scheme)
            }
        }

        SectionHeader { title: "Family and agents"; subtitle: "Avatars and logos" }
        Row {
            spacing: 10
            MemberAvatar { name: "anna"; colorIndex: 0; size: 36 }
            MemberAvatar { name: "Ben"; colorIndex: 1; size: 36 }
            MemberAvatar { name: "\u00DFara"; colorIndex: 2; size: 36 }
            MemberAvatar { name: "Dee"; colorIndex: 3; size: 36 }
            MemberAvatar { name: "Eve"; colorIndex: 4; size: 36 }
            MemberAvatar { name: "Fay"; colorIndex: 5; size: 36 }
            MemberAvatar { name: null; size: 36 }
            AddPersonAvatar { size: 36 }
            AddPersonAvatar { size: 36; isEnabled: false }
        }
        Row {
            spacing: 10
            InviteeAvatar {}
            AgentHeroLogo { icon: "agent_logo_claude"; size: 44 }
            AgentHeroLogo { icon: "agent_logo_chatgpt"; size: 44 }
            AgentHeroLogo { icon: "agent_logo_gemini"; size: 44 }
            AgentHeroLogo { icon: "agent_logo_grok"; size: 44 }
            AgentHeroLogo { icon: "ic_bot"; size: 44 }
            AgentLogoBadge { icon: "agent_logo_grok" }
            AgentLogoBadge { icon: "ic_bot" }
        }

        SectionHeader { title: "Model card chrome"; subtitle: "Card, glass, embedded" }
        Row {
            spacing: 10
            Repeater {
                model: [ModelCardStyle.Card, ModelCardStyle.Glass, ModelCardStyle.Embedded]
                ModelCardChrome {
                    required property int modelData
                    style: modelData
                    width: 128
                    height: 56
                    Text {
                        x: 12; y: 12
                        text: ["Card", "Glass", "Embedded"][parent.parent.style]
                        textFormat: Text.PlainText
                        font: DesignKit.font("Figtree-SemiBold", 15)
                        color: DesignColors.asset("primaryTextColor", column.scheme)
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
        }
    }
}
