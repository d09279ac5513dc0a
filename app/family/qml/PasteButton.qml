import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Family

// The desktop's paste button for text: a capsule tinted "accent" (its fill "accent" at 14 %,
// its edge, the clipboard icon of 14 × s and "Paste" in Figtree SemiBold 13 × s in "accent"),
// at least 28 high. A click reads the clipboard's text and reports it through `pasted`; a
// clipboard without text reports nothing. Disabled it takes no clicks and is drawn at half
// opacity. Read as the button "Paste".
// Inputs in order: isDisabled, onPasted.
Item {
    id: root

    property bool isDisabled: false
    signal pasted(string text)

    readonly property real s: MacTextSize.scale
    readonly property color tint: DesignColors.asset("accent", Environment.colorScheme)

    implicitWidth: row.implicitWidth + 24 * root.s
    implicitHeight: Math.max(28, row.implicitHeight + 10 * root.s)
    opacity: root.isDisabled ? 0.5 : 1

    Accessible.role: Accessible.Button
    Accessible.name: qsTr("Paste")
    Accessible.onPressAction: root.paste()

    function paste() {
        if (root.isDisabled)
            return
        const text = Pasteboard.text()
        if (text.length > 0)
            root.pasted(text)
    }

    Rectangle {
        objectName: "pasteButtonCapsule"
        anchors.fill: parent
        radius: height / 2
        color: DesignKit.withOpacity(root.tint, area.pressed ? 0.24 : (area.containsMouse ? 0.19 : 0.14))
        border.width: 1
        border.color: DesignKit.withOpacity(root.tint, 0.5)
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5 * root.s

        Image {
            objectName: "pasteButtonIcon"
            anchors.verticalCenter: parent.verticalCenter
            width: 14 * root.s
            height: 14 * root.s
            fillMode: Image.PreserveAspectFit
            cache: false
            sourceSize: Qt.size(Math.ceil(28 * root.s), Math.ceil(28 * root.s)) // qmllint disable type
            source: Lumar.templateIcon(AppTheme.theme.iconSource("ic_clipboard"), root.tint)
            Accessible.ignored: true
        }
        Text {
            objectName: "pasteButtonLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Paste")
            textFormat: Text.PlainText
            font: DesignKit.font("Figtree-SemiBold", 13 * root.s)
            color: root.tint
        }
    }

    MouseArea {
        id: area
        objectName: "pasteButtonArea"
        anchors.fill: parent
        enabled: !root.isDisabled
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.paste()
    }
}
