import QtQuick

// The links a read-only text draws (`target`, a TextEdit, with `links` as TextDocumentLinks or a
// writer reads them: each { url, text, start, end }), as the keyboard and a reader meet them: each
// link a Tab stop of its own in the text's order, lying over the link's first line as drawn (the
// window's focus ring rings it), read as a link by its words, and followed by Return, Enter or
// Space and by a reader's press, each of which asks `activated` for its address. Placed as the
// text's child, its stops are the text's children.
// Inputs in order: target, links.
Repeater {
    id: root

    required property TextEdit target
    property var links: []

    signal activated(string url)

    model: root.links
    // The delegate reads the stops' own id (Qt 6.4's lint takes it for unqualified).
    // qmllint disable unqualified
    delegate: Item {
        id: link
        required property var modelData
        readonly property TextEdit edit: root.target
        objectName: "textLink"
        // Where its first and last characters are drawn, as the text is laid out again.
        readonly property rect first: link.edit.contentHeight >= 0 ? link.edit.positionToRectangle(link.modelData.start) : Qt.rect(0, 0, 0, 0)
        readonly property rect last: link.edit.contentHeight >= 0 ? link.edit.positionToRectangle(link.modelData.end) : Qt.rect(0, 0, 0, 0)
        readonly property bool oneLine: Math.abs(link.last.y - link.first.y) < 1
        // Wrapped: just past its last character on its first line (the last one's left edge and
        // one more of the line's widths of a character).
        readonly property real lineEndX: {
            const end = link.edit.positionAt(link.edit.width, link.first.y + link.first.height / 2)
            const lastOnLine = Math.max(link.modelData.start, Math.min(end, link.modelData.end) - 1)
            const at = link.edit.positionToRectangle(lastOnLine)
            if (Math.abs(at.y - link.first.y) >= 1 || lastOnLine <= link.modelData.start)
                return link.edit.width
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
            root.activated(link.modelData.url)
        }
        Keys.onReturnPressed: root.activated(link.modelData.url)
        Keys.onEnterPressed: root.activated(link.modelData.url)
        Keys.onSpacePressed: event => { if (!event.isAutoRepeat) root.activated(link.modelData.url) }
    }
    // qmllint enable unqualified
}
