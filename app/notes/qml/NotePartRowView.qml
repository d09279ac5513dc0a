import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Links
import Vorla.Notes

// One part of a note's parts list, from a row of NotePartsList: the tick ("ic_circle_check" in
// the done green when done, else "ic_circle" in "secondaryTextColor", 16 × s, its centre 4 × s
// above the first baseline) and, 8 apart, the part text (Figtree Regular 17 × s; grey, and
// struck unless in place, when done; links opening through the open-URL action, each a Tab stop
// read as a link, TextLinkStops, as in the note's paragraphs), the answer
// (Figtree Bold 15 × s, grey until stored) and the day label (Figtree Regular 13 × s, grey),
// 4 apart. A plain row takes no input. A toggle row (8 above and below) ticks on a click and on
// Space or Return while the list may be worked, and its context menu offers "Mark as done" or
// "Mark as not done" and "Open …" per link. A question row (8 above and below) shows its
// options, "Something else" and, while it is the one written, the field "Your answer",
// indented to the text; they are inert at opacity 0.6 while the list may not be worked.
Item {
    id: row

    required property NotePartsList list
    required property string partId
    required property string text
    required property string kind
    required property bool isDone
    required property bool isGrey
    required property bool isStruck
    required property string answer
    required property bool hasAnswer
    required property bool isAnswerStored
    required property string date
    required property string spokenLabel
    required property string accessibleDescription
    required property var options
    required property bool showsOptions
    required property bool showsField
    required property string menuToggleTitle
    required property string menuToggleIcon
    required property var linkLabels
    required property var linkUrls

    readonly property real s: MacTextSize.scale
    readonly property bool isToggle: row.kind === "toggle"
    readonly property bool isQuestion: row.kind === "question"
    readonly property bool isWorkable: row.isToggle && row.list.isToggleEnabled
    readonly property real margin: row.isToggle || row.isQuestion ? 8 : 0
    readonly property real indent: 16 * row.s + 8
    // Toggle rows offer the tick and the links; question rows the links (Qt has no custom
    // accessibility actions: the menu carries them).
    readonly property bool hasMenu: (row.isToggle || row.isQuestion)
                                    && (row.menuToggleTitle.length > 0 || row.linkUrls.length > 0)

    objectName: "notePartRow_" + row.partId
    implicitWidth: line.implicitWidth
    implicitHeight: column.implicitHeight + 2 * row.margin
    activeFocusOnTab: row.isWorkable
    // A question row is read through its line, its options and its field.
    Accessible.ignored: row.isQuestion
    Accessible.role: row.isWorkable ? Accessible.Button : Accessible.StaticText
    Accessible.name: row.spokenLabel
    Accessible.description: row.accessibleDescription
    Accessible.focusable: row.isWorkable
    // Qt's press action of a button calls it, the one "Press" a reader is offered (a press
    // handler beside it listed a second).
    function accessiblePressAction() {
        row.list.toggle(row.partId)
    }

    Keys.enabled: row.isWorkable
    Keys.onSpacePressed: row.list.toggle(row.partId)
    Keys.onReturnPressed: row.list.toggle(row.partId)
    Keys.onEnterPressed: row.list.toggle(row.partId)

    TapHandler {
        objectName: "notePartMenuTap"
        acceptedButtons: Qt.RightButton
        enabled: row.hasMenu
        onTapped: menu.popup()
    }

    Menu {
        id: menu
        objectName: "notePartMenu"

        MenuItem {
            objectName: "notePartMenuToggle"
            visible: row.menuToggleTitle.length > 0
            height: visible ? implicitHeight : 0
            text: row.menuToggleTitle
            icon.source: row.menuToggleIcon.length > 0 ? AppTheme.theme.iconSource(row.menuToggleIcon) : ""
            onTriggered: row.list.toggle(row.partId)
        }

        // qmllint disable import type unqualified
        // Instantiator (QtQml.Models) has no type information for qmllint 6.4 here.
        Instantiator {
            model: row.linkLabels
            delegate: MenuItem {
                required property string modelData
                required property int index
                objectName: "notePartMenuLink" + index
                text: modelData
                onTriggered: NoteWords.openUrl(row, row.linkUrls[index])
            }
            onObjectAdded: (index, object) => menu.insertItem(index + 1, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
        // qmllint enable
    }

    Column {
        id: column
        y: row.margin
        width: row.width
        spacing: 8

        Item {
            id: line
            objectName: "notePartLine"
            width: column.width
            implicitWidth: row.indent + texts.implicitWidth
            implicitHeight: Math.max(texts.implicitHeight, tick.y + tick.height)
            Accessible.role: row.isQuestion ? Accessible.StaticText : Accessible.NoRole
            Accessible.ignored: !row.isQuestion
            Accessible.name: row.spokenLabel
            Accessible.description: row.accessibleDescription

            Image {
                id: tick
                objectName: "notePartTick"
                property string iconName: row.isDone ? "ic_circle_check" : "ic_circle"
                y: Math.max(0, partText.y + partText.baselineOffset - 12 * row.s)
                width: 16 * row.s
                height: 16 * row.s
                fillMode: Image.PreserveAspectFit
                cache: false
                sourceSize: Qt.size(width, height) // qmllint disable type
                source: Lumar.templateIcon(AppTheme.theme.iconSource(iconName),
                                           row.isDone ? NoteWords.doneGreen
                                                      : DesignColors.asset("secondaryTextColor", Environment.colorScheme))
                Accessible.ignored: true
            }

            Column {
                id: texts
                x: row.indent
                width: Math.max(0, line.width - row.indent)
                spacing: 4

                // Read-only and unselectable, drawn as a text would be; each of its links is a Tab
                // stop of its own (TextLinkStops), as in the note's paragraphs.
                TextEdit {
                    id: partText
                    objectName: "notePartText"
                    width: parent.width
                    text: row.kind === "plain" ? row.text
                                               : NoteWords.linkedRichText(row.text, DesignColors.asset("accent", Environment.colorScheme))
                    textFormat: row.kind === "plain" ? TextEdit.PlainText : TextEdit.RichText
                    readOnly: true
                    wrapMode: TextEdit.Wrap
                    selectByMouse: false
                    selectByKeyboard: false
                    activeFocusOnPress: false
                    activeFocusOnTab: false
                    font: NoteWords.struckFont("Figtree-Regular", 17 * row.s, row.isStruck)
                    color: DesignColors.asset(row.isGrey ? "secondaryTextColor" : "primaryTextColor", Environment.colorScheme)
                    Accessible.ignored: true
                    onLinkActivated: (link) => NoteWords.openUrl(partText, link)

                    TextDocumentLinks {
                        id: partLinks
                        document: partText.textDocument
                    }

                    TextLinkStops {
                        target: partText
                        links: partLinks.links
                        onActivated: url => NoteWords.openUrl(partText, url)
                    }

                    HoverHandler {
                        cursorShape: partText.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
                    }
                }

                Text {
                    objectName: "notePartAnswer"
                    width: parent.width
                    visible: row.hasAnswer
                    text: row.answer
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: DesignKit.font("Figtree-Bold", 15 * row.s)
                    color: DesignColors.asset(row.isAnswerStored ? "primaryTextColor" : "secondaryTextColor",
                                              Environment.colorScheme)
                    Accessible.ignored: true
                }

                Text {
                    objectName: "notePartDate"
                    width: parent.width
                    visible: row.date.length > 0
                    text: row.date
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: DesignKit.font("Figtree-Regular", 13 * row.s)
                    color: DesignColors.asset("secondaryTextColor", Environment.colorScheme)
                    Accessible.ignored: true
                }
            }
        }

        FlowLayout {
            objectName: "notePartOptions"
            x: row.indent
            width: Math.max(0, column.width - row.indent)
            visible: row.showsOptions
            spacing: 8
            verticalSpacing: 8
            enabled: row.list.isToggleEnabled
            opacity: row.list.isToggleEnabled ? 1 : 0.6

            Repeater {
                model: row.showsOptions ? row.options : []
                delegate: NoteOptionButton {
                    required property string modelData
                    objectName: "notePartOption_" + modelData
                    title: modelData
                    hint: DesignKit.localized("Sends this answer")
                    onAction: row.list.sendAnswer(row.partId, modelData) // qmllint disable unqualified
                }
            }

            NoteOptionButton {
                objectName: "notePartSomethingElse"
                title: DesignKit.localized("Something else")
                hint: DesignKit.localized("Opens a field for your own answer")
                onAction: row.list.startWriting(row.partId)
            }
        }

        Loader {
            objectName: "notePartFieldLoader"
            x: row.indent
            width: Math.max(0, column.width - row.indent)
            active: row.showsField
            visible: active

            // qmllint disable unqualified
            // The field reads and writes the row's list.
            sourceComponent: TextInput {
                id: field
                objectName: "notePartField"
                placeholder: DesignKit.localized("Your answer")
                text: row.list.written
                isDisabled: !row.list.isToggleEnabled
                onTextEdited: (edited) => row.list.setWritten(edited)
                onSubmitted: row.list.submitWrittenAnswer(row.partId)
                Component.onCompleted: field.forceActiveFocus()
            }
            // qmllint enable unqualified
        }
    }

    // Over the row's words, a click follows the link under it as the text does, else ticks: the
    // text, read-only as it is, would take every press for itself.
    T.AbstractButton {
        id: toggleArea
        objectName: "notePartToggleArea"
        anchors.fill: parent
        visible: row.isToggle
        hoverEnabled: false
        focusPolicy: Qt.NoFocus
        Accessible.ignored: true
        onClicked: {
            const at = toggleArea.mapToItem(partText, toggleArea.pressX, toggleArea.pressY)
            const link = partText.linkAt(at.x, at.y)
            if (link.length > 0)
                NoteWords.openUrl(partText, link)
            else
                row.list.toggle(row.partId)
        }
    }
}
