import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Reply

// One secure-chain sheet of the gallery, with some details open.
Item {
    id: sample

    required property int scheme
    required property string kind
    property var opened: []

    readonly property var secure: ({
        host: "verified", verifiedAgoSeconds: 20,
        hostRelease: { tag: "v1.4.0", digest: "9f2c1ab0e4d5c6b7a8f9e0d1c2b3a4f5e6d7c8b9a0f1e2d3c4b5a697", agoSeconds: 20, validForSeconds: 604800 },
        inference: { approved: true, agoSeconds: 300, digest: "41be7c9d0e1f2a3b4c5d6e7f8091a2b3c4d5e6f708192a3b4c5d6e7f8a9b0c1d", releaseTag: "v0.9.1" }
    })
    readonly property var networkBlocked: ({ host: "unverified", failure: "dns" })
    readonly property var offline: ({ host: "verified", online: false })
    readonly property var fixture: sample.kind === "secure" ? sample.secure
                                   : sample.kind === "offline" ? sample.offline : sample.networkBlocked

    Environment.colorScheme: sample.scheme
    width: 520
    height: 620

    SecureChainSheet {
        chain: SecureChainView { fixture: sample.fixture }
        modelLabel: "Gemma 3 12B"
        effortLabel: "Thinking"
        brand: "google"
        expanded: sample.opened
    }
}
