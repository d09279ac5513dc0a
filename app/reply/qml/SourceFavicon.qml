import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Reply

// The icon of a web source, `size` square and round: the site's icon once the shared core has
// given one for the source's host (SourceFaviconImage, one load per host for every view), else
// the host's letter (`placeholderLetter`, "•" without a host) in Figtree SemiBold 12 × scale,
// shrinking to half to fit, "secondaryTextColor" on a disc of "primaryTextColor" at 12 %.
// A new host clears the icon at once; another page of the same host keeps it. Hidden from
// assistive technologies (the row holding it is labelled).
// Inputs in order: url, size.
Item {
    id: root

    property string url
    property real size: 16

    readonly property string faviconHost: image.host
    readonly property string placeholderLetter: QuibReplyRules.placeholderLetter(root.url)
    readonly property bool hasIcon: image.hasIcon
    readonly property int scheme: Environment.colorScheme

    objectName: "sourceFavicon"
    implicitWidth: root.size
    implicitHeight: root.size
    width: root.size
    height: root.size
    Accessible.ignored: true

    Rectangle {
        objectName: "faviconPlaceholderDisc"
        anchors.fill: parent
        radius: width / 2
        visible: !root.hasIcon
        color: DesignKit.withOpacity(DesignColors.asset("primaryTextColor", root.scheme), 0.12)

        Text {
            objectName: "faviconPlaceholder"
            anchors.fill: parent
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: root.placeholderLetter
            textFormat: Text.PlainText
            font: DesignKit.font("Figtree-SemiBold", 12 * MacTextSize.scale)
            fontSizeMode: Text.Fit
            minimumPointSize: Math.max(1, font.pointSize / 2)
            color: DesignColors.asset("secondaryTextColor", root.scheme)
            Accessible.ignored: true
        }
    }

    SourceFaviconImage {
        id: image
        objectName: "faviconImage"
        anchors.fill: parent
        url: root.url
        visible: image.hasIcon
    }
}
