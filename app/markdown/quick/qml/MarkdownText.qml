import QtQuick
import QtQuick.Controls
import Vorla.Shell
import Vorla.Markdown

// Markdown source drawn as rich text: a chat reply (narrow prose, wide tables and code), a note
// block on paper or the home intro. Parsing runs off the main thread; the reply's own menu
// opens with a secondary click on chat text inside a reply.
Item {
    id: root

    property string text: ""
    property bool isTypingPreview: false
    property int style: MarkdownTextState.Chat
    property bool linksAddresses: false
    readonly property MarkdownTextState textState: textState

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    MarkdownTextState {
        id: textState
        text: root.text
        isTypingPreview: root.isTypingPreview
        style: root.style
        linksAddresses: root.linksAddresses
        textScale: MacTextSize.scale
    }

    Column {
        id: column
        objectName: "markdownSegments"
        width: root.width
        spacing: textState.blockSpacing

        Repeater {
            model: textState.segments
            delegate: MarkdownDocumentItem {
                required property var document
                required property bool isWide
                required property double maxWidth
                required property int index
                objectName: "markdownSegment" + index
                renderDocument: document
                wide: isWide
                width: Math.min(parent.width, maxWidth)
            }
        }
    }

    TapHandler {
        objectName: "markdownMenuTap"
        acceptedButtons: Qt.RightButton
        enabled: textState.menuItems.length > 0
        onTapped: (eventPoint) => replyMenu.popup(eventPoint.position.x, eventPoint.position.y)
    }

    Menu {
        id: replyMenu
        objectName: "markdownReplyMenu"

        // qmllint disable import type unqualified
        // Instantiator (QtQml.Models) has no type information for qmllint 6.4 here.
        Instantiator {
            model: textState.menuItems
            delegate: MenuItem {
                required property var modelData
                objectName: "markdownMenuItem_" + modelData.identifier
                text: modelData.title
                onTriggered: textState.chooseMenuItem(modelData.identifier)
            }
            onObjectAdded: (index, object) => replyMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => replyMenu.removeItem(object)
        }
        // qmllint enable
    }
}
