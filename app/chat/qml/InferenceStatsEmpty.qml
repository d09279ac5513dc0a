import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit

// Why a reply has no debug metrics, in Figtree 13 × s, "secondaryTextColor", at most
// 320 × s wide, padded 14.
Item {
    id: root

    readonly property real s: MacTextSize.scale

    objectName: "inferenceStatsEmpty"
    implicitWidth: text.width + 28
    implicitHeight: text.implicitHeight + 28

    Text {
        textFormat: Text.PlainText
        id: text
        objectName: "statsEmptyText"
        x: 14
        y: 14
        width: Math.min(320 * root.s, text.implicitWidth)
        text: DesignKit.localized("Debug metrics are measured for a reply that finishes on this device while its chat is open.")
        wrapMode: Text.Wrap
        font: DesignKit.font("Figtree-Regular", 13 * root.s)
        color: DesignColors.asset("secondaryTextColor", Environment.colorScheme)
        Accessible.role: Accessible.StaticText
        Accessible.name: text.text
    }
}
