import QtQuick
import Vorla.Chat.Attachments

// A document attachment's tile: the document card with the file name, with room for the
// remove badge exactly when there is a remove action. Spoken "Document: " and the name.
// Inputs in order: fileName, keepsFile, onRemove (set from script), loadDocument.
Item {
    id: root

    property string fileName
    property bool keepsFile: false
    property var onRemove: null
    property var loadDocument: null

    objectName: "attachmentDocumentTile"
    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    width: label.width
    height: label.height
    Accessible.role: Accessible.StaticText
    Accessible.name: label.Accessible.name

    DocumentTileLabel {
        id: label
        fileName: root.fileName
        reservesRemoveBadge: typeof root.onRemove === "function"
    }
}
