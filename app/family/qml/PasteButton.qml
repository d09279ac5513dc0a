import QtQuick
import QtQuick.Templates as T
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Family

// The desktop's paste button for text: a capsule tinted "accent" (its fill "accent" at 14 %,
// its edge, the clipboard icon of 14 × s and "Paste" in Figtree SemiBold 13 × s in "accent"),
// at least 28 high. A button as every button: a Tab stop, pressed by a click, Space or Return,
// read as the button "Paste". A press reads the clipboard's text and reports it through
// `pasted`; a clipboard without text reports nothing. Disabled it takes no presses, no Tab, and
// is drawn at half opacity.
// Inputs in order: isDisabled, onPasted.
T.AbstractButton {
    id: root

    property bool isDisabled: false
    signal pasted(string text)

    readonly property real s: MacTextSize.scale
    readonly property color tint: DesignColors.asset("accent", Environment.colorScheme)

    enabled: !root.isDisabled
    hoverEnabled: true
    leftPadding: 12 * root.s
    rightPadding: 12 * root.s
    topPadding: 5 * root.s
    bottomPadding: 5 * root.s
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(28, implicitContentHeight + topPadding + bottomPadding)
    opacity: root.isDisabled ? 0.5 : 1

    Accessible.role: Accessible.Button
    Accessible.name: qsTr("Paste")

    onClicked: root.paste()

    function paste() {
        if (root.isDisabled)
            return
        const text = Pasteboard.text()
        if (text.length > 0)
            root.pasted(text)
    }

    HoverHandler { cursorShape: Qt.PointingHandCursor }

    background: Rectangle {
        objectName: "pasteButtonCapsule"
        radius: height / 2
        color: DesignKit.withOpacity(root.tint, root.pressed ? 0.24 : (root.hovered ? 0.19 : 0.14))
        border.width: 1
        border.color: DesignKit.withOpacity(root.tint, 0.5)
    }

    contentItem: Row {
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
            Accessible.ignored: true
        }
    }
}
