import QtQuick
import PlatformUI
import LumarUI
import Vorla.Links
import Vorla.Markdown

// One rendered segment: a read-only text document that takes no keyboard focus by a press or
// Tab, reads as static text, is selectable only where its configuration says (a selection made
// with the pointer takes the keyboard, so Ctrl+C copies it: LumarPointerSelection), and opens
// links through the environment's open-URL action with the pointing hand over them. Each link is
// a Tab stop of its own, read as a link and followed from the keys (TextLinkStops).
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

    TextLinkStops {
        target: edit
        links: writer.links
        onActivated: url => writer.openLink(url)
    }

    HoverHandler {
        cursorShape: edit.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}
