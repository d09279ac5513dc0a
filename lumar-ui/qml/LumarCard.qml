import QtQuick
import PlatformUI
import LumarUI

// The kit's raised surface: the content (stacked in a column) padded by `page`, as wide as the card (which takes the
// width its parent offers) with the content at the leading edge, on a rounded `surface` with a
// soft shadow. Sizes and colours come from the theme and colour scheme in the environment.
Item {
    id: root

    default property alias content: body.data

    readonly property lumarTheme theme: Lumar.resolve(Environment.theme)
    readonly property lumarPalette colors: root.theme.paletteFor(Environment.colorScheme)
    readonly property real padding: root.theme.layout.page

    width: parent ? parent.width : implicitWidth
    implicitWidth: body.implicitWidth + 2 * root.padding
    implicitHeight: body.implicitHeight + 2 * root.padding

    LumarCardShadow {
        objectName: "cardShadow"
        readonly property real blur: root.theme.layout.shadowRadius
        x: -blur
        y: -blur + root.theme.layout.shadowYOffset
        width: root.width + 2 * blur
        height: root.height + 2 * blur
        blurRadius: blur
        cornerRadius: root.theme.layout.cornerRadius
        color: root.colors.shadow
    }

    Rectangle {
        objectName: "cardSurface"
        anchors.fill: parent
        radius: root.theme.layout.cornerRadius
        color: root.colors.surface
    }

    Column {
        id: body
        objectName: "cardBody"
        x: root.padding
        y: root.padding
        width: root.width - 2 * root.padding
    }
}
