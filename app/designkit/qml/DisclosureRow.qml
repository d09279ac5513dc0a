import QtQuick
import QtQuick.Templates as T
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit

// A header that shows or hides `content` below it: `title` in `font` and `color`, then the
// chevron "ic_chevron_right" (16 × s, "secondaryTextColor"), turned a quarter while expanded.
// The header takes clicks over at least 44 even when it draws less. `content` is made only
// while the row is expanded. Spoken as `accessibilityLabel` (only an absent one falls back to
// the title), described as "Expanded" or "Collapsed" (Qt's accessibility has no value for a
// button).
// Inputs in order: title, accessibilityLabel, font, color, content.
Column {
    id: root

    property string title
    property var accessibilityLabel: null
    property font font: DesignKit.font("Figtree-SemiBold", 17 * MacTextSize.scale)
    property color color: DesignColors.asset("primaryTextColor", Environment.colorScheme)
    property Component content: null
    property bool isExpanded: false

    readonly property bool hasLabel: root.accessibilityLabel !== null && root.accessibilityLabel !== undefined
    readonly property string spokenLabel: root.hasLabel ? root.accessibilityLabel : root.title
    readonly property string stateText: root.isExpanded ? DesignKit.localized("Expanded") : DesignKit.localized("Collapsed")
    readonly property real chevronSide: 16 * MacTextSize.scale

    width: parent ? parent.width : implicitWidth
    spacing: 8

    T.AbstractButton {
        id: header
        objectName: "disclosureHeader"
        width: root.width
        padding: 0
        implicitWidth: implicitContentWidth
        implicitHeight: implicitContentHeight
        containmentMask: OverhangingTouchShape { target: header; minHeight: 44; belowOnly: false }
        Accessible.role: Accessible.Button
        Accessible.name: root.spokenLabel
        Accessible.description: root.stateText

        // The template brings no content of its own to defer to.
        contentItem: Item { // qmllint disable deferred-property-id
            implicitWidth: titleText.implicitWidth + 8 + chevron.width
            implicitHeight: Math.max(titleText.implicitHeight, chevron.height)

            Text {
                id: titleText
                objectName: "disclosureTitle"
                anchors.left: parent.left
                anchors.right: chevron.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: root.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: root.font
                color: root.color
                Accessible.ignored: true
            }

            Image {
                id: chevron
                objectName: "disclosureChevron"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: root.chevronSide
                height: root.chevronSide
                fillMode: Image.PreserveAspectFit
                cache: false
                sourceSize: Qt.size(root.chevronSide, root.chevronSide) // qmllint disable type
                source: Lumar.templateIcon(AppTheme.theme.iconSource("ic_chevron_right"),
                                           DesignColors.asset("secondaryTextColor", Environment.colorScheme))
                rotation: root.isExpanded ? 90 : 0
                Accessible.ignored: true

                Behavior on rotation {
                    enabled: !Environment.reduceMotion
                    NumberAnimation { duration: DesignMotion.settleEase.duration }
                }
            }
        }

        onClicked: root.isExpanded = !root.isExpanded
    }

    Loader {
        objectName: "disclosureContent"
        width: root.width
        active: root.isExpanded
        visible: root.isExpanded
        sourceComponent: root.content
    }
}
