import QtQuick
import PlatformUI
import LumarUI
import Vorla.DesignKit
import Vorla.Chat.Attachments

// An image attachment's tile: its thumbnail filling a 56 × 56 square of radius 16 with a
// 1-point "borderColorSubtle" edge, or the "ic_image" placeholder (inset 12) until a thumbnail
// is decoded. The thumbnail is the attachment's own bytes when it carries them (no loader
// call); otherwise, while none is on show, `loadImage(true, done)` fetches it once per change
// of `thumbnailBytes`, and `done(bytes or null)` sets it (null leaves the placeholder).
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

    objectName: "attachmentImageTile"
    implicitWidth: 56
    implicitHeight: 56
    width: 56
    height: 56
    Accessible.role: Accessible.Graphic
    Accessible.name: DesignKit.localized("Image attachment")

    function refresh() {
        if (root.hasThumbnailBytes) {
            root.thumbnail = root.thumbnailBytes
        } else if ((root.thumbnail === null || root.thumbnail === undefined) && typeof root.loadImage === "function") {
            const asked = root.thumbnailBytes
            const load = root.loadImage
            load(true, bytes => {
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

    AttachmentPhotoView {
        id: photo
        objectName: "attachmentPhoto"
        anchors.fill: parent
        radius: 16
        data: root.thumbnail
    }

    Image {
        objectName: "attachmentPlaceholder"
        anchors.fill: parent
        anchors.margins: 12
        visible: !photo.isDecoded
        fillMode: Image.PreserveAspectFit
        sourceSize: Qt.size(64, 64) // qmllint disable
        source: Lumar.templateIcon(AppTheme.theme.iconSource("ic_image"), DesignColors.asset("primaryTextColor", root.scheme))
        Accessible.ignored: true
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
