import QtQuick
import PlatformUI
import LumarUI
import Vorla.Markdown

// One rendered segment: a read-only text document that takes no keyboard focus by a press or
// Tab, reads as static text, is selectable only where its configuration says (a selection made
// with the pointer takes the keyboard, so Ctrl+C copies it: LumarPointerSelection), and opens
// links through the environment's open-URL action with the pointing hand over them. Each link is
// a Tab stop of its own, over the link's first line as drawn (the window's focus ring rings it),
// read as a link by its text and followed by Return, Enter or Space and by a reader's press.
TextEdit {
    id: edit

    property var renderDocument
    property bool wide: false

    readOnly: true
    textFormat: TextEdit.RichText
    wrapMode: TextEdit.Wrap
    activeFocusOnPress: false
    activeFocusOnTab: false
    selectByMouse: writer.selectable
    selectByKeyboard: false
    persistentSelection: false
    selectionColor: writer.hasSelectionColor ? writer.selectionColor : palette.highlight
    Accessible.role: Accessible.StaticText
    Accessible.name: edit.getText(0, edit.length)
    // Until its writer fills it the segment says nothing: no label of its own to a reader then
    // (one was told as showing, nameless, before its text came).
    Accessible.ignored: edit.length === 0

    onLinkActivated: (link) => writer.openLink(link)

    MarkdownDocumentWriter {
        id: writer
        textDocument: edit.textDocument
        document: edit.renderDocument
        colorScheme: Environment.colorScheme
    }

    LumarPointerSelection { }

    // The delegates read the segment's ids (Qt 6.4's lint takes them for unqualified).
    // qmllint disable unqualified
    Repeater {
        model: writer.links
        delegate: Item {
            id: link
            required property var modelData
            objectName: "markdownLink"
            // Where its first and last characters are drawn, as the text is laid out again.
            readonly property rect first: edit.contentHeight >= 0 ? edit.positionToRectangle(link.modelData.start) : Qt.rect(0, 0, 0, 0)
            readonly property rect last: edit.contentHeight >= 0 ? edit.positionToRectangle(link.modelData.end) : Qt.rect(0, 0, 0, 0)
            readonly property bool oneLine: Math.abs(link.last.y - link.first.y) < 1
            // Wrapped: just past its last character on its first line (the last one's left edge
            // and one more of the line's widths of a character).
            readonly property real lineEndX: {
                const end = edit.positionAt(edit.width, link.first.y + link.first.height / 2)
                const lastOnLine = Math.max(link.modelData.start, Math.min(end, link.modelData.end) - 1)
                const at = edit.positionToRectangle(lastOnLine)
                if (Math.abs(at.y - link.first.y) >= 1 || lastOnLine <= link.modelData.start)
                    return edit.width
                return at.x + (at.x - link.first.x) / (lastOnLine - link.modelData.start)
            }
            x: link.first.x
            y: link.first.y
            width: Math.max(1, (link.oneLine ? link.last.x : link.lineEndX) - link.first.x)
            height: link.first.height
            activeFocusOnTab: true
            Accessible.role: Accessible.Link
            Accessible.name: link.modelData.text
            Accessible.focusable: true
            Accessible.focused: link.activeFocus
            // Qt's press action of a link calls it, the one "Press" a reader is offered.
            function accessiblePressAction() {
                writer.openLink(link.modelData.url)
            }
            Keys.onReturnPressed: writer.openLink(link.modelData.url)
            Keys.onEnterPressed: writer.openLink(link.modelData.url)
            Keys.onSpacePressed: event => { if (!event.isAutoRepeat) writer.openLink(link.modelData.url) }
        }
    }
    // qmllint enable unqualified

    HoverHandler {
        cursorShape: edit.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}
