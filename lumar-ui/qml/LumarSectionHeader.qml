import QtQuick
import PlatformUI
import LumarUI

// A heading at the leading edge, spanning its container: `title` in `title3` and the palette's
// `text`, announced as a heading, and `subtitle` (when given) in `subheadline` and
// `secondaryText`, `extraSmall` below; `medium` of space above. Long texts wrap.
// Inputs in order: title, subtitle.
Column {
    id: root

    property string title
    property var subtitle: null

    readonly property lumarTheme theme: Lumar.resolve(Environment.theme)
    readonly property lumarPalette colors: root.theme.paletteFor(Environment.colorScheme)
    readonly property bool hasSubtitle: root.subtitle !== null && root.subtitle !== undefined

    width: parent ? parent.width : implicitWidth
    topPadding: root.theme.layout.medium
    spacing: root.theme.layout.extraSmall

    Text {
        objectName: "sectionTitle"
        width: root.width
        text: root.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: root.theme.typography.title3
        color: root.colors.text
        Accessible.role: Accessible.Heading
        Accessible.name: root.title
    }

    Text {
        objectName: "sectionSubtitle"
        width: root.width
        visible: root.hasSubtitle
        text: root.hasSubtitle ? root.subtitle : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: root.theme.typography.subheadline
        color: root.colors.secondaryText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
