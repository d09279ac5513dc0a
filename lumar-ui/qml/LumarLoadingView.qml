import QtQuick
import QtQuick.Controls
import PlatformUI
import LumarUI

// A spinner tinted with the palette's `accent` over its caption `label` (by default the kit's
// "Loading"; an empty label shows no caption), centred in all the space given. Assistive
// technologies see it as a panel named by its label: a sheet or page showing it while it waits is
// named so.
Item {
    id: root

    property string label: Lumar.text("Loading")

    readonly property lumarTheme theme: Lumar.resolve(Environment.theme)
    readonly property lumarPalette colors: root.theme.paletteFor(Environment.colorScheme)

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight
    implicitWidth: content.implicitWidth
    implicitHeight: content.implicitHeight
    Accessible.role: Accessible.Pane
    Accessible.name: root.label

    Column {
        id: content
        anchors.centerIn: parent
        spacing: root.theme.layout.small

        BusyIndicator {
            objectName: "loadingSpinner"
            anchors.horizontalCenter: parent.horizontalCenter
            running: true
            palette.dark: root.colors.accent
            // The view's pane says its label (Qt's indicator is an unknown object to a reader).
            Accessible.ignored: true
        }

        Text {
            objectName: "loadingLabel"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.label.length > 0
            text: root.label
            textFormat: Text.PlainText
            font: root.theme.typography.body
            color: root.colors.text
            Accessible.ignored: true
        }
    }
}
