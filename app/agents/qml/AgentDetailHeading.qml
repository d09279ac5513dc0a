import QtQuick
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components

// The heading of an agent's detail and setup column: its logo (64), then its name as a section
// header in Figtree SemiBold 20 × s over the status view.
// Inputs in order: icon, name, status (a component).
Row {
    id: root

    property string icon
    property string name
    property Component status: null

    readonly property real s: MacTextSize.scale

    spacing: 14

    AgentHeroLogo {
        objectName: "agentDetailLogo"
        anchors.verticalCenter: parent.verticalCenter
        icon: root.icon
        size: 64
    }

    Column {
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, root.width - 64 - 14)
        spacing: 4

        SectionHeader {
            objectName: "agentDetailName"
            width: parent.width
            title: root.name
            titleFont: DesignKit.font("Figtree-SemiBold", 20 * root.s)
            subtitleFont: DesignKit.font("Figtree-Regular", 15 * root.s)
            topPadding: 0
        }

        Loader {
            objectName: "agentDetailStatus"
            width: parent.width
            sourceComponent: root.status
        }
    }
}
