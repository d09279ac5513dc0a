import QtQuick
import QtQuick.Templates as T
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Notes

// A note's calendar event: "ic_calendar" (16 × s, `mutedInk`) and the line's sentence (Figtree
// Regular 15 × s, `ink`, wrapped), 8 apart; with an https link "ic_arrow_up_right" follows and
// the whole row opens the link through the open-URL action, read as "…, opens in your
// calendar". Under it, when the event was moved, the moved sentence (Figtree Regular 13 × s,
// `mutedInk`) under the line's text, 4 apart.
// Inputs in order: line ({startMillis, isAllDay, calendarName, title, link, isCancelled,
// movedFrom}), ink, mutedInk.
Item {
    id: root

    property var line: ({})
    property color ink
    property color mutedInk

    readonly property real s: MacTextSize.scale
    readonly property string lineText: NoteWords.eventLineText(root.line)
    readonly property string movedText: NoteWords.eventMovedText(root.line)
    readonly property string linkURL: NoteWords.eventLinkURL(root.line)
    readonly property bool hasLink: root.linkURL.length > 0

    objectName: "noteEventLineView"
    implicitWidth: Math.max(row.implicitWidth, moved.x + moved.implicitWidth)
    implicitHeight: row.height + (moved.visible ? 4 + moved.implicitHeight : 0)

    T.AbstractButton {
        id: button
        objectName: "noteEventLineButton"
        width: root.width
        height: row.height
        enabled: root.hasLink
        Accessible.role: root.hasLink ? Accessible.Link : Accessible.StaticText
        Accessible.name: root.hasLink ? NoteWords.eventLinkLabel(root.lineText) : root.lineText
        onClicked: NoteWords.openUrl(root, root.linkURL)
    }

    Row {
        id: row
        width: root.width
        height: Math.max(16 * root.s, lineLabel.implicitHeight)
        spacing: 8

        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: 16 * root.s
            height: 16 * root.s
            fillMode: Image.PreserveAspectFit
            cache: false
            sourceSize: Qt.size(width, height) // qmllint disable type
            source: Lumar.templateIcon(AppTheme.theme.iconSource("ic_calendar"), root.mutedInk)
            Accessible.ignored: true
        }

        Text {
            id: lineLabel
            objectName: "noteEventLineText"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, row.width - 16 * root.s - 8 - (root.hasLink ? 16 * root.s + 8 : 0))
            text: root.lineText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: DesignKit.font("Figtree-Regular", 15 * root.s)
            color: root.ink
            Accessible.ignored: true
        }

        Image {
            objectName: "noteEventLineArrow"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.hasLink
            width: 16 * root.s
            height: 16 * root.s
            fillMode: Image.PreserveAspectFit
            cache: false
            sourceSize: Qt.size(width, height) // qmllint disable type
            source: root.hasLink ? Lumar.templateIcon(AppTheme.theme.iconSource("ic_arrow_up_right"), root.mutedInk) : ""
            Accessible.ignored: true
        }
    }

    Text {
        id: moved
        objectName: "noteEventMovedText"
        x: 16 * root.s + 8
        y: row.height + 4
        width: Math.max(0, root.width - x)
        visible: root.movedText.length > 0
        text: root.movedText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: DesignKit.font("Figtree-Regular", 13 * root.s)
        color: root.mutedInk
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
