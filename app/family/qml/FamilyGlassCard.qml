import QtQuick
import Vorla.DesignKit

// A card of the family pages: its rows (the children) stacked without spacing, on the control
// glass clipped to a rounded rectangle of 16.
// Inputs: rows.
Item {
    id: root

    default property alias rows: column.data

    width: parent ? parent.width : implicitWidth
    implicitHeight: column.implicitHeight
    height: column.implicitHeight

    ControlGlassSurface {
        anchors.fill: parent
        radius: 16
        enabled: false
    }

    Column {
        id: column
        width: root.width
    }
}
