import QtQuick
import PlatformUI
import LumarUI
import Vorla.DesignKit

// The heading of a section. Without `titleContent`: the kit's section header under a copy of
// the theme (for that header only) whose `title3` is `titleFont`, `subheadline` `subtitleFont`
// and `medium` (the space above) `topPadding`. With it: the custom title view, spoken as one
// heading titled `title`, over the subtitle in `subtitleFont` and "secondaryTextColor", 4
// apart, `topPadding` below the top.
// Inputs in order: title, subtitle, titleFont, subtitleFont, titleContent, topPadding.
Item {
    id: root

    property string title
    property var subtitle: null
    property font titleFont: root.theme.typography.title3
    property font subtitleFont: root.theme.typography.subheadline
    property Component titleContent: null
    property real topPadding: root.theme.layout.medium

    readonly property lumarTheme theme: Lumar.resolve(Environment.theme)
    readonly property bool hasSubtitle: root.subtitle !== null && root.subtitle !== undefined
    readonly property bool hasTitleContent: root.titleContent !== null

    width: parent ? parent.width : implicitWidth
    implicitWidth: root.hasTitleContent ? custom.implicitWidth : kitHeader.implicitWidth
    implicitHeight: root.hasTitleContent ? custom.implicitHeight : kitHeader.implicitHeight

    LumarSectionHeader {
        id: kitHeader
        objectName: "sectionKitHeader"
        Environment.theme: DesignKit.sectionHeaderTheme(root.theme, root.titleFont, root.subtitleFont, root.topPadding)
        width: root.width
        visible: !root.hasTitleContent
        title: root.title
        subtitle: root.subtitle
    }

    Column {
        id: custom
        objectName: "sectionCustomHeader"
        width: root.width
        visible: root.hasTitleContent
        topPadding: root.topPadding
        spacing: 4

        Loader {
            objectName: "sectionTitleContent"
            active: root.hasTitleContent
            sourceComponent: root.titleContent
            Accessible.role: Accessible.Heading
            Accessible.name: root.title
        }

        Text {
            objectName: "sectionCustomSubtitle"
            width: parent.width
            visible: root.hasSubtitle
            text: root.hasSubtitle ? root.subtitle : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: root.subtitleFont
            color: DesignColors.asset("secondaryTextColor", Environment.colorScheme)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
