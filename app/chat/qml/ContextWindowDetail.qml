import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Chat

// The context window's figures: a 56-point ring (line 4, percentage in Figtree Bold 17 × s)
// beside "<used> / <max>" (Figtree SemiBold 22 × s) over "tokens used" (13 × s), then the
// "Compact" button ("Compacting…" while it runs; disabled without leave to compact, while
// compacting or while a reply is written). Padded 12, 16 at the trailing edge.
// Inputs in order: usage ({usedTokens, maxTokens}), isCompacting, isResponding, canCompact,
// onCompact (set from script), isPopover.
Item {
    id: root

    property var usage: ({ usedTokens: 0, maxTokens: 0 })
    property bool isCompacting: false
    property bool isResponding: false
    property bool canCompact: false
    property var onCompact: null
    property bool isPopover: false

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property var shownUsage: root.usage ?? ({ usedTokens: 0, maxTokens: 0 })

    objectName: "contextWindowDetail"
    implicitWidth: column.implicitWidth + 12 + 16
    implicitHeight: column.implicitHeight + 24

    Column {
        id: column
        x: 12
        y: 12
        spacing: 4

        Row {
            objectName: "contextDetailFigures"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12
            Accessible.role: Accessible.StaticText
            Accessible.name: usedText.text + ", " + tokensText.text

            ContextWindowIndicator {
                objectName: "contextDetailRing"
                anchors.verticalCenter: parent.verticalCenter
                width: 56
                height: 56
                fraction: ChatRowRules.usageFraction(root.shownUsage)
                lineWidth: 4
                showsPercentage: true
                labelFont: DesignKit.font("Figtree-Bold", 17 * root.s)
                subdued: false
            }

            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4

                Text {
                    textFormat: Text.PlainText
                    id: usedText
                    objectName: "contextDetailTokens"
                    text: ChatRowRules.tokenLabel(root.shownUsage.usedTokens ?? 0) + " / "
                          + ChatRowRules.tokenLabel(root.shownUsage.maxTokens ?? 0)
                    font: DesignKit.font("Figtree-SemiBold", 22 * root.s)
                    color: DesignColors.asset("primaryTextColor", root.scheme)
                    Accessible.ignored: true
                }

                Text {
                    textFormat: Text.PlainText
                    id: tokensText
                    text: DesignKit.localized("tokens used")
                    font: DesignKit.font("Figtree-Regular", 13 * root.s)
                    color: DesignColors.asset("secondaryTextColor", root.scheme)
                    Accessible.ignored: true
                }
            }
        }

        TextButton {
            objectName: "compactButton"
            anchors.horizontalCenter: parent.horizontalCenter
            title: root.isCompacting ? DesignKit.localized("Compacting…") : DesignKit.localized("Compact")
            keepsKeyboard: true
            isDisabled: !root.canCompact || root.isCompacting || root.isResponding
            font: DesignKit.font("Figtree-Bold", 17 * root.s)
            onAction: {
                const action = root.onCompact
                if (typeof action === "function")
                    action()
            }
        }
    }
}
