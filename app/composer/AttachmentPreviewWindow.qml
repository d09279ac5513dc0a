import QtQuick
import QtQuick.Controls
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit

// An attachment tile's Preview: a window over a preview copy titled with its name, the
// picture drawn when it is one, plain text shown as text, any other file as its icon and name.
// Closing the window reports `closed`, and the owner releases the copy; the owner shows it.
// Inputs in order: fileName, url, kind ("image", "text", "file"), text.
Window {
    id: root

    property string fileName
    property url url
    property string kind
    property string text
    signal closed()

    readonly property int scheme: Environment.colorScheme

    objectName: "attachmentPreviewWindow"
    title: root.fileName
    width: 640
    height: 480
    color: DesignColors.asset("backgroundColor", root.scheme)
    onClosing: root.closed()

    Image {
        objectName: "attachmentPreviewImage"
        anchors.fill: parent
        anchors.margins: 12
        visible: root.kind === "image"
        source: root.kind === "image" ? root.url : ""
        fillMode: Image.PreserveAspectFit
        asynchronous: true
    }

    ScrollView {
        anchors.fill: parent
        anchors.margins: 12
        visible: root.kind === "text"

        TextArea {
            objectName: "attachmentPreviewText"
            readOnly: true
            text: root.text
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            color: DesignColors.asset("primaryTextColor", root.scheme)
            background: null

            LumarTextMenu { }
        }
    }

    Column {
        anchors.centerIn: parent
        visible: root.kind !== "image" && root.kind !== "text"
        spacing: 12

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 64
            height: 64
            cache: false
            sourceSize: Qt.size(64, 64) // qmllint disable type
            source: Lumar.templateIcon(AppTheme.theme.iconSource("ic_file"), DesignColors.asset("secondaryTextColor", root.scheme))
        }

        Text {
            objectName: "attachmentPreviewName"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.fileName
            textFormat: Text.PlainText
            font: DesignKit.font("Figtree-SemiBold", 15 * MacTextSize.scale)
            color: DesignColors.asset("primaryTextColor", root.scheme)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
