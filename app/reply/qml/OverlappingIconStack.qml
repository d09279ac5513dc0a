import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit

// A row of at most five overlapping icons (each tucked 5 under the one before, the first on
// top) and "+N", N being `total` less the icons shown. Hidden from accessibility.
// Inputs in order: items, idRole, total, icon (a component given `item`).
Row {
    id: root

    property var items: []
    property string idRole: "id"
    property int total: 0
    property Component icon: null

    readonly property real s: MacTextSize.scale
    readonly property var shownItems: (root.items || []).slice(0, 5)
    readonly property int shownCount: root.shownItems.length
    readonly property int overflow: root.total - root.shownCount

    spacing: 4
    Accessible.ignored: true

    Row {
        objectName: "overlappingIcons"
        anchors.verticalCenter: parent.verticalCenter
        spacing: -5

        Repeater {
            model: root.shownItems
            delegate: Loader {
                required property var modelData
                required property int index
                readonly property string itemID: modelData[root.idRole] ?? "" // qmllint disable unqualified
                objectName: "stackIcon"
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                z: root.shownCount - index // qmllint disable unqualified
                sourceComponent: root.icon // qmllint disable unqualified
                onLoaded: item.item = modelData
            }
        }
    }

    Text {
        objectName: "stackOverflow"
        anchors.verticalCenter: parent.verticalCenter
        visible: root.overflow > 0
        text: "+" + root.overflow
        textFormat: Text.PlainText
        font: DesignKit.font("Figtree-Regular", 12 * root.s)
        color: DesignColors.asset("secondaryTextColor", Environment.colorScheme)
        Accessible.ignored: true
    }
}
