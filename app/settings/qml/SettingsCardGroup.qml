import QtQuick
import Vorla.DesignKit

// One card of a settings page: its rows and dividers (the children) stacked without spacing
// on a rounded card of 16.
// Inputs: rows.
RoundedCard {
    id: root

    default property alias rows: column.data

    cornerRadius: 16
    width: parent ? parent.width : implicitWidth
    implicitHeight: column.implicitHeight
    height: column.implicitHeight

    Column {
        id: column
        width: root.width
    }
}
