import QtQuick
import PlatformUI
import Vorla.DesignKit

// The secure-chain sheet secure, network-blocked and offline (a leg opened in each), light
// above and dark below: scripts/render-qml draws it for people.
Grid {
    columns: 3
    spacing: 8
    width: 520 * 3 + 16
    height: 620 * 2 + 8

    Environment.theme: AppTheme.theme
    Environment.reduceMotion: true

    SheetSample { scheme: Environment.Light; kind: "secure"; opened: ["host-link", "inference-link"] }
    SheetSample { scheme: Environment.Light; kind: "networkBlocked"; opened: ["host-link"] }
    SheetSample { scheme: Environment.Light; kind: "offline"; opened: ["inference-link"] }
    SheetSample { scheme: Environment.Dark; kind: "secure"; opened: ["host-link", "inference-link"] }
    SheetSample { scheme: Environment.Dark; kind: "networkBlocked"; opened: ["host-link"] }
    SheetSample { scheme: Environment.Dark; kind: "offline"; opened: ["inference-link"] }
}
