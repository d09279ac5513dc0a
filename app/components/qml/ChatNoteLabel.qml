import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components

// Which note a chat belongs to, on one line: "ic_sticky_note" fitted into 16 × s, then `text`
// (Figtree Regular 13 × s), both "secondaryTextColor", the text shortened at its end. Read as
// "About the note: " and the text; nothing to press.
// Inputs in order: text.
Row {
    id: root

    property string text

    readonly property real s: MacTextSize.scale
    readonly property color tone: DesignColors.asset("secondaryTextColor", Environment.colorScheme)

    objectName: "chatNoteLabel"
    spacing: 6
    Accessible.role: Accessible.StaticText
    Accessible.name: Components.noteLabelAccessibility(root.text)

    Image {
        objectName: "chatNoteIcon"
        anchors.verticalCenter: parent.verticalCenter
        width: 16 * root.s
        height: 16 * root.s
        fillMode: Image.PreserveAspectFit
        cache: false
        sourceSize: Qt.size(width, height) // qmllint disable type
        source: Lumar.templateIcon(AppTheme.theme.iconSource("ic_sticky_note"), root.tone)
        Accessible.ignored: true
    }

    Text {
        objectName: "chatNoteTitle"
        anchors.verticalCenter: parent.verticalCenter
        width: root.width > 0 ? Math.min(implicitWidth, Math.max(0, root.width - 16 * root.s - root.spacing)) : implicitWidth
        text: root.text
        textFormat: Text.PlainText
        maximumLineCount: 1
        elide: Text.ElideRight
        font: DesignKit.font("Figtree-Regular", 13 * root.s)
        color: root.tone
        Accessible.ignored: true
    }
}
