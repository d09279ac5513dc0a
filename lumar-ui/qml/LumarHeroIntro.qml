import QtQuick
import PlatformUI
import LumarUI

// The block at the top of a hero screen, centred and `medium` apart: the optional icon (a
// `heroIcon` template image in `accent`, in a `heroBox` square of `accent` at 10 % with
// `cornerRadius` corners, hidden from assistive technologies; absent, no room is left), the
// `headline` in `title` and `text` (a heading) and the `description` in `flowDescription` and
// `secondaryText`. Both texts are shown verbatim, wrap centred and are never cut.
// Inputs in order: headline, description, icon (a name or null).
Column {
    id: root

    property string headline
    property string description
    property var icon: null

    readonly property lumarTheme theme: Lumar.resolve(Environment.theme)
    readonly property lumarPalette colors: root.theme.paletteFor(Environment.colorScheme)
    readonly property bool hasIcon: root.icon !== null && root.icon !== undefined

    width: parent ? parent.width : implicitWidth
    spacing: root.theme.layout.medium

    Rectangle {
        objectName: "heroIconBox"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: root.hasIcon
        width: root.theme.layout.heroBox
        height: root.theme.layout.heroBox
        radius: root.theme.layout.cornerRadius
        color: Qt.rgba(root.colors.accent.r, root.colors.accent.g, root.colors.accent.b, 0.1 * root.colors.accent.a)
        Accessible.ignored: true

        Image {
            objectName: "heroIcon"
            anchors.centerIn: parent
            width: root.theme.layout.heroIcon
            height: root.theme.layout.heroIcon
            fillMode: Image.PreserveAspectFit
            // Cheap to draw again; Qt's image cache would keep the texture past the process's
            // leak check.
            cache: false
            sourceSize: Qt.size(root.theme.layout.heroIcon, root.theme.layout.heroIcon) // qmllint disable type
            source: root.hasIcon ? Lumar.templateIcon(root.theme.iconSource(root.icon), root.colors.accent) : ""
        }
    }

    Text {
        objectName: "heroHeadline"
        width: root.width
        text: root.headline
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font: root.theme.typography.title
        color: root.colors.text
        Accessible.role: Accessible.Heading
        Accessible.name: root.headline
    }

    Text {
        objectName: "heroDescription"
        width: root.width
        text: root.description
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font: root.theme.typography.flowDescription
        color: root.colors.secondaryText
        Accessible.role: Accessible.StaticText
        Accessible.name: root.description
    }
}
