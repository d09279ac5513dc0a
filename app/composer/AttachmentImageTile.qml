import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Composer

// An image attachment's tile: its thumbnail filling a 56 × 56 square of radius 16 with a
// 1-point "borderColorSubtle" edge, or the "ic_image" placeholder (inset 12) until a thumbnail
// is decoded. The thumbnail is the attachment's own bytes when it carries them (no loader
// call); otherwise, while none is on show, `loadImage(true, done)` fetches it once per change
// of `thumbnailBytes`, and `done(bytes or null)` sets it (null leaves the placeholder).
// Preview and Save… fetch the full image (`loadImage(false, done)`) under the name
// "Image.jpg", whatever its format; the failure alert reads "Couldn’t open this image".
// Inputs in order: attachmentId (the id; the tile does not read it), thumbnailBytes, onRemove (set from script), loadImage.
Item {
    id: root

    property string attachmentId
    property var thumbnailBytes: null
    property var onRemove: null
    property var loadImage: null
    // The thumbnail bytes on show.
    property var thumbnail: null
    property bool isShown: false

    readonly property int scheme: Environment.colorScheme
    readonly property bool hasThumbnailBytes: root.thumbnailBytes !== null && root.thumbnailBytes !== undefined
    readonly property MacAttachmentTile tile: tile

    objectName: "attachmentImageTile"
    implicitWidth: 56
    implicitHeight: 56
    width: 56
    height: 56

    function refresh() {
        if (root.hasThumbnailBytes) {
            root.thumbnail = root.thumbnailBytes
        } else if ((root.thumbnail === null || root.thumbnail === undefined) && typeof root.loadImage === "function") {
            const asked = root.thumbnailBytes
            root.loadImage(true, bytes => {
                if (asked === root.thumbnailBytes && bytes !== null && bytes !== undefined)
                    root.thumbnail = bytes
            })
        }
    }

    onThumbnailBytesChanged: {
        if (root.isShown)
            root.refresh()
    }
    Component.onCompleted: {
        root.isShown = true
        root.refresh()
    }

    MacAttachmentTile {
        id: tile
        anchors.fill: parent
        fileName: DesignKit.localized("Image") + ".jpg"
        label: DesignKit.localized("Image attachment")
        keepsFile: true
        failureTitle: DesignKit.localized("Couldn’t open this image")
        removeAction: root.onRemove
        load: done => {
            if (typeof root.loadImage === "function")
                root.loadImage(false, done)
            else
                done(null)
        }

        AttachmentPhoto {
            anchors.fill: parent
            radius: 16
            imageData: root.thumbnail
        }

        Rectangle {
            objectName: "attachmentImageEdge"
            anchors.fill: parent
            radius: 16
            color: "transparent"
            border.width: 1
            border.color: DesignColors.asset("borderColorSubtle", root.scheme)
        }
    }
}
