import QtQuick
import Vorla.DesignKit
import Vorla.Chat.Attachments
import Vorla.Composer

// A document attachment's tile: the document card with the file name, with room for the
// remove badge exactly when there is a remove action. Spoken "Document: " and the name.
// Preview and Save… fetch the bytes through `loadDocument(done)` while the file is kept;
// a sent document (keepsFile false) offers neither, and Preview shows at once "Couldn’t
// open this document" with "Vorla keeps the text it read from this file, not the file itself.".
// Inputs in order: fileName, keepsFile, onRemove (set from script), loadDocument.
Item {
    id: root

    property string fileName
    property bool keepsFile: false
    property var onRemove: null
    property var loadDocument: null

    readonly property MacAttachmentTile tile: tile

    objectName: "attachmentDocumentTile"
    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    width: label.width
    height: label.height

    MacAttachmentTile {
        id: tile
        anchors.fill: parent
        fileName: root.fileName
        label: DesignKit.localized("Document: ") + root.fileName
        keepsFile: root.keepsFile
        failureTitle: DesignKit.localized("Couldn’t open this document")
        failureMessage: DesignKit.localized("Vorla keeps the text it read from this file, not the file itself.")
        removeAction: root.onRemove
        load: root.loadDocument

        DocumentTileLabel {
            id: label
            fileName: root.fileName
            reservesRemoveBadge: typeof root.onRemove === "function"
        }
    }
}
