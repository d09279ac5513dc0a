import QtQuick
import PlatformUI
import LumarUI

// A flow step's title as the flow header shows it: `title` verbatim in `headlineBold` and the
// palette's `text`, padded by `medium` at the sides and `small` above and below, on a capsule of
// `surface`; announced as a heading.
// Inputs: title.
Item {
    id: root

    property string title

    readonly property lumarTheme theme: Lumar.resolve(Environment.theme)
    readonly property lumarPalette colors: root.theme.paletteFor(Environment.colorScheme)

    implicitWidth: label.implicitWidth + 2 * root.theme.layout.medium
    implicitHeight: label.implicitHeight + 2 * root.theme.layout.small
    Accessible.role: Accessible.Heading
    Accessible.name: root.title

    Rectangle {
        objectName: "navigationTitleCapsule"
        anchors.fill: parent
        radius: height / 2
        color: root.colors.surface
    }

    Text {
        id: label
        objectName: "navigationTitleText"
        x: root.theme.layout.medium
        y: root.theme.layout.small
        width: Math.max(0, root.width - 2 * root.theme.layout.medium)
        text: root.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        font: root.theme.typography.headlineBold
        color: root.colors.text
        Accessible.ignored: true
    }
}
