import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Reply

// The release an attestation found: a two-column table of facts (label in Figtree Regular
// 12·s, "secondaryTextColor"; value selectable in Figtree SemiBold 12·s, "primaryTextColor"),
// each row read as one element with its spoken text, then the release's links ("accent",
// Figtree Regular 13·s, an arrow 16·s·s square, at least 44 high) that always open in the
// default browser. A link that does not parse is left out.
// Inputs in order: facts ([{label, value, spelledOut, accessibilityText}]), links ([{url, text, spoken}]).
Column {
    id: root

    property var facts: []
    property var links: []

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme

    objectName: "chainReleaseFacts"
    topPadding: 4
    spacing: 0

    Column {
        objectName: "chainReleaseFactsGrid"
        spacing: 4

        Repeater {
            model: root.facts

            // One row: its two cells read as one element.
            Item {
                id: cell
                required property var modelData
                required property int index
                objectName: "chainFact" + cell.index
                implicitWidth: factRow.implicitWidth
                implicitHeight: factRow.implicitHeight
                Accessible.role: Accessible.StaticText
                Accessible.name: cell.modelData.accessibilityText

                Row {
                    id: factRow
                    spacing: 12
                    Text {
                        objectName: "chainFactLabel"
                        width: labels.maxWidth // qmllint disable unqualified
                        text: cell.modelData.label
                        textFormat: Text.PlainText
                        font: DesignKit.font("Figtree-Regular", 12 * root.s) // qmllint disable unqualified
                        color: DesignColors.asset("secondaryTextColor", root.scheme) // qmllint disable unqualified
                        Accessible.ignored: true
                    }
                    TextEdit {
                        objectName: "chainFactValue"
                        text: cell.modelData.value
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        font: DesignKit.font("Figtree-SemiBold", 12 * root.s) // qmllint disable unqualified
                        color: DesignColors.asset("primaryTextColor", root.scheme) // qmllint disable unqualified
                        Accessible.ignored: true
                    }
                }
            }
        }
    }

    // The widest label, so the values line up in their column.
    TextMetrics {
        id: labels
        readonly property real maxWidth: Math.max(labels.width, valid.width, host.width)
        font: DesignKit.font("Figtree-Regular", 12 * root.s)
        text: "Attested"
    }
    TextMetrics { id: valid; font: labels.font; text: "Valid until" }
    TextMetrics { id: host; font: labels.font; text: "Host verified" }

    Row {
        objectName: "chainReleaseLinks"
        spacing: 14

        Repeater {
            model: root.links

            // A link to a reader, as it opens its address in the browser.
            TextLink {
                id: link
                required property var modelData
                objectName: "chainReleaseLink"
                visible: ChainReport.isLink(link.modelData.url)
                width: visible ? implicitWidth : 0
                height: implicitHeight
                implicitWidth: linkRow.implicitWidth
                implicitHeight: Math.max(44, linkRow.implicitHeight)
                Accessible.name: link.modelData.spoken
                Accessible.description: DesignKit.localized("Opens in your browser")
                onActivated: ChainReport.openLink(link.modelData.url)

                Row {
                    id: linkRow
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Text {
                        objectName: "chainReleaseLinkText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: link.modelData.text
                        textFormat: Text.PlainText
                        font: DesignKit.font("Figtree-Regular", 13 * root.s) // qmllint disable unqualified
                        color: DesignColors.asset("accent", root.scheme) // qmllint disable unqualified
                        Accessible.ignored: true
                    }
                    Image {
                        objectName: "chainReleaseLinkArrow"
                        anchors.verticalCenter: parent.verticalCenter
                        width: ChainRules.linkArrowSize(root.s) // qmllint disable unqualified
                        height: width
                        fillMode: Image.PreserveAspectFit
                        cache: false
                        sourceSize: Qt.size(Math.ceil(width * 2), Math.ceil(height * 2)) // qmllint disable type
                        source: Lumar.templateIcon(AppTheme.theme.iconSource("ic_arrow_up_right"), DesignColors.asset("accent", root.scheme)) // qmllint disable unqualified
                        Accessible.ignored: true
                    }
                }
            }
        }
    }
}
