import QtQuick
import PlatformUI
import LumarUI
import Vorla.DesignKit
import Vorla.Chat.Attachments

// An attachment's picture: `imageData` decoded (each change of the bytes decodes again) and drawn
// aspect-fill in a rounded clip of `radius`, or, without a picture, the "ic_image" template
// icon in the surrounding text colour, fitted and inset 12 on every side.
// Inputs in order: imageData (an Item's `data` is its children, hence the name).
Item {
    id: root

    property var imageData: null
    property real radius: 0

    readonly property int scheme: Environment.colorScheme
    readonly property bool isDecoded: photo.isDecoded

    AttachmentPhotoView {
        id: photo
        objectName: "attachmentPhoto"
        anchors.fill: parent
        radius: root.radius
        data: root.imageData
    }

    Image {
        objectName: "attachmentPlaceholder"
        anchors.fill: parent
        anchors.margins: 12
        visible: !photo.isDecoded
        fillMode: Image.PreserveAspectFit
        cache: false
        sourceSize: Qt.size(64, 64) // qmllint disable type
        source: Lumar.templateIcon(AppTheme.theme.iconSource("ic_image"), DesignColors.asset("primaryTextColor", root.scheme))
        Accessible.ignored: true
    }
}
