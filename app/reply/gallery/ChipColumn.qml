import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Reply

// One scheme's worth of the trust chip: connecting, secure, reconnecting, offline, can't
// connect and not verified.
WithScreenBackground {
    id: column

    required property int scheme

    Environment.colorScheme: column.scheme
    width: 280

    Column {
        x: 16
        y: 16
        spacing: 12

        SectionHeader { title: "Trust chip"; subtitle: column.scheme === Environment.Dark ? "Dark" : "Light"; topPadding: 0 }
        ComposerTrustChip { chain: SecureChainView { fixture: ({ host: "checking" }) } }
        ComposerTrustChip { chain: SecureChainView { fixture: ({ host: "verified", verifiedAgoSeconds: 20 }) } }
        ComposerTrustChip { chain: SecureChainView { fixture: ({ host: "unverified", checking: true }) } }
        ComposerTrustChip { chain: SecureChainView { fixture: ({ host: "verified", online: false }) } }
        ComposerTrustChip { chain: SecureChainView { fixture: ({ host: "offline" }) } }
        ComposerTrustChip { chain: SecureChainView { fixture: ({ host: "unverified", failure: "attestation" }) } }
    }
}
