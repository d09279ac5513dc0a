import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Reply

// The icon of a web source, `size` square. For now only its placeholder: the first letter of
// the source's host (`faviconHost`, `placeholderLetter`); nothing is fetched.
Item {
    id: root

    property string url
    property real size: 16

    readonly property string faviconHost: QuibReplyRules.faviconHost(root.url)
    readonly property string placeholderLetter: QuibReplyRules.placeholderLetter(root.url)

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Text {
        objectName: "faviconPlaceholder"
        anchors.centerIn: parent
        text: root.placeholderLetter
        textFormat: Text.PlainText
        font: DesignKit.font("Figtree-Bold", Math.max(1, root.size * 0.6))
        color: DesignColors.asset("secondaryTextColor", Environment.Light)
    }
}
