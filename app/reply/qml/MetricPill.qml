import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Reply

// One figure of the weather card: its icon (16 × s, in `iconTint`, hidden from assistive
// technologies), then `label` over `value` (Figtree Regular and SemiBold 12 × s), on a tile of
// "primaryTextColor" at 3.5 % with corners of 6, padded 8 across and 4 up and down.
// Inputs in order: label, value, iconAssetName, iconTint.
Rectangle {
    id: root

    property string label
    property string value
    property string iconAssetName
    property color iconTint: "gray"

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme

    objectName: "metricPill"
    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 8
    radius: 6
    color: DesignKit.withOpacity(DesignColors.asset("primaryTextColor", root.scheme), 0.035)

    Row {
        id: row
        x: 8
        y: 4
        spacing: 4

        TemplateIcon {
            anchors.verticalCenter: parent.verticalCenter
            iconName: root.iconAssetName
            color: root.iconTint
            side: 16 * root.s
        }

        Column {
            anchors.verticalCenter: parent.verticalCenter

            Text {
                objectName: "metricPillLabel"
                text: root.label
                textFormat: Text.PlainText
                font: DesignKit.font("Figtree-Regular", 12 * root.s)
                color: DesignColors.asset("secondaryTextColor", root.scheme)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "metricPillValue"
                text: root.value
                textFormat: Text.PlainText
                font: DesignKit.font("Figtree-SemiBold", 12 * root.s)
                color: DesignColors.asset("primaryTextColor", root.scheme)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
