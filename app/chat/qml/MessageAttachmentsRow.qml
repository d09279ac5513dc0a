import QtQuick
import PlatformUI
import Vorla.Composer

// A sent message's attachments as one line of tiles, 8 apart, centred vertically, in the
// message's order and by position (two with one id are two tiles): an image as its image tile
// (its id, "" when absent, its thumbnail bytes, no remove), a document as its document tile
// (its file name or "Document", no file kept, no remove). A tile's loader calls the row's with
// the attachment's id ("" when absent) and hands the answer back unchanged.
// Inputs in order: attachments (MessageAttachment maps), loadImage(id, thumbnail, done),
// loadDocument(id, done).
Row {
    id: root

    property var attachments: []
    property var loadImage: null
    property var loadDocument: null

    objectName: "messageAttachmentsRow"
    spacing: 8

    function idOf(attachment) {
        return attachment && attachment.id !== null && attachment.id !== undefined ? String(attachment.id) : ""
    }

    Repeater {
        model: (root.attachments || []).length
        delegate: Column {
            id: entry
            required property int index
            readonly property var attachment: root.attachments[index] // qmllint disable unqualified
            readonly property bool isImage: entry.attachment && entry.attachment.kind === "IMAGE"

            objectName: "attachmentItem"
            anchors.verticalCenter: parent?.verticalCenter
            spacing: 4

            Loader {
                sourceComponent: entry.isImage ? imageTile : documentTile
            }

            Component {
                id: imageTile
                AttachmentImageTile {
                    attachmentId: root.idOf(entry.attachment) // qmllint disable unqualified
                    thumbnailBytes: entry.attachment.thumbnailBytes ?? null // qmllint disable unqualified
                    loadImage: (thumbnail, done) => {
                        const load = root.loadImage // qmllint disable unqualified
                        if (typeof load === "function")
                            load(root.idOf(entry.attachment), thumbnail, done)
                        else
                            done(null)
                    }
                }
            }

            Component {
                id: documentTile
                AttachmentDocumentTile {
                    fileName: entry.attachment.fileName ?? "Document" // qmllint disable unqualified
                    keepsFile: false
                    loadDocument: done => {
                        const load = root.loadDocument // qmllint disable unqualified
                        if (typeof load === "function")
                            load(root.idOf(entry.attachment), done)
                        else
                            done(null)
                    }
                }
            }
        }
    }
}
