import QtQuick
import Vorla.DesignKit

// A card of the agents screens: its content (the children, stacked) on the regular glass in a
// rounded rectangle of radius 16, clipped to it.
Item {
    id: root

    default property alias content: body.data

    implicitWidth: body.implicitWidth
    implicitHeight: body.implicitHeight

    ControlGlassSurface {
        anchors.fill: parent
        radius: 16
        enabled: false
    }

    Column {
        id: body
        width: root.width
        clip: true
    }
}
