import QtQuick
import QtQuick.Templates as T
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Reply

// The info toggle of a station or leg: "ic_info" in "secondaryTextColor" while closed, "ic_x" in
// "primaryTextColor" while open, 16·s square with 4 of clickable padding. Spoken "About " or
// "Hide details about " followed by `topic`. A click asks to flip `isExpanded` (`toggle`).
// Inputs in order: isExpanded, topic, onToggle.
T.AbstractButton {
    id: root

    property bool isExpanded: false
    property string topic
    signal toggle()

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme

    objectName: "chainInfoButton"
    padding: 4
    implicitWidth: 16 * root.s + 8
    implicitHeight: 16 * root.s + 8
    Accessible.role: Accessible.Button
    Accessible.name: ChainRules.infoButtonLabel(root.isExpanded, root.topic)
    onClicked: root.toggle()

    contentItem: Image {
        objectName: "chainInfoIcon"
        fillMode: Image.PreserveAspectFit
        cache: false
        sourceSize: Qt.size(Math.ceil(32 * root.s), Math.ceil(32 * root.s)) // qmllint disable type
        source: Lumar.templateIcon(AppTheme.theme.iconSource(root.isExpanded ? "ic_x" : "ic_info"),
                                   DesignColors.asset(root.isExpanded ? "primaryTextColor" : "secondaryTextColor", root.scheme))
        Accessible.ignored: true
    }
}
