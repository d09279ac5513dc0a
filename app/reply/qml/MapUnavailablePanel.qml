import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit

// The map slot when no map can be shown: "backgroundColor" with "Map unavailable" centred
// (Figtree SemiBold 12 × s, "secondaryTextColor").
Rectangle {
    id: root

    objectName: "mapUnavailablePanel"
    color: DesignColors.asset("backgroundColor", Environment.colorScheme)

    Text {
        objectName: "mapUnavailableText"
        anchors.centerIn: parent
        text: qsTr("Map unavailable")
        textFormat: Text.PlainText
        font: DesignKit.font("Figtree-SemiBold", 12 * MacTextSize.scale)
        color: DesignColors.asset("secondaryTextColor", Environment.colorScheme)
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
