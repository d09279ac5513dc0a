import QtQuick
import PlatformUI
import Vorla.Connectors

// The square logo of a connector or app. A refused address shows the placeholder whatever
// showsPlaceholder says; while a logo loads the frame stays empty unless showsPlaceholder is
// set; a failed load shows the placeholder.
Item {
    id: root

    property var url: null
    property real size: 24
    property bool showsPlaceholder: false
    property color placeholderTint: "#8a8a8e"
    // The logo sits on a light backing: the light variant even in the dark.
    property bool onLightPlate: false

    readonly property bool dark: Environment.colorScheme === Environment.Dark && !onLightPlate
    readonly property string logoSource: ConnectorLogos.source(url, dark)
    readonly property bool failed: logoSource === "" || logo.status === Image.Error

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size
    Accessible.ignored: true

    Image {
        id: logo
        objectName: "connectorLogoImage"
        anchors.fill: parent
        asynchronous: true
        cache: false
        fillMode: Image.PreserveAspectFit
        source: root.logoSource
        visible: status === Image.Ready
    }

    Image {
        objectName: "connectorLogoPlaceholder"
        anchors.fill: parent
        fillMode: Image.PreserveAspectFit
        cache: false
        sourceSize: Qt.size(root.size, root.size) // qmllint disable type
        source: "image://icon/ic_blocks?color=" + encodeURIComponent(root.placeholderTint)
        visible: logo.status !== Image.Ready && (root.showsPlaceholder || root.failed)
    }
}
