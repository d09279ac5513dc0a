import QtQuick
import QtQuick.Controls
import PlatformUI
import LumarUI
import Vorla.DesignKit
import Vorla.Reply

// The secure chain's state as one icon `size` square: a small spinner in "secondaryTextColor"
// while a check runs (connecting, reconnecting), else the closed lock in "accent" when secure
// and the open lock in the status tint otherwise (amber when the host can't be reached).
// Hidden from accessibility, its spinner too.
// Inputs in order: status, size.
Item {
    id: root

    property int status: 0
    property real size: 24

    readonly property int scheme: Environment.colorScheme
    readonly property bool spins: ChainRules.chainGlyphSpins(root.status)
    readonly property color tint: ChainRules.color(ChainRules.chainGlyphTint(root.status), root.scheme)

    objectName: "secureChainGlyph"
    implicitWidth: root.size
    implicitHeight: root.size
    width: implicitWidth
    height: implicitHeight
    Accessible.ignored: true

    BusyIndicator {
        objectName: "secureChainSpinner"
        anchors.centerIn: parent
        width: Math.min(root.size, 16)
        height: width
        visible: root.spins
        running: root.spins
        palette.dark: root.tint
        // Hidden with the glyph: an item ignored still shows its children to a reader.
        Accessible.ignored: true
    }

    Image {
        objectName: "secureChainLock"
        anchors.fill: parent
        visible: !root.spins
        opacity: root.spins ? 0 : 1
        fillMode: Image.PreserveAspectFit
        cache: false
        sourceSize: Qt.size(Math.ceil(root.size * 2), Math.ceil(root.size * 2)) // qmllint disable type
        source: root.spins ? "" : Lumar.templateIcon(AppTheme.theme.iconSource(ChainRules.chainGlyphIcon(root.status)), root.tint)

        Behavior on opacity {
            NumberAnimation { duration: 500; easing.type: Easing.OutCubic }
        }
    }
}
