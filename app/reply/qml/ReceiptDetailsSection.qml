import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit

// One section of a receipt's details: its heading (Figtree Bold 17 × s over no subtitle, no
// space above) and, 8 below, its rows on a card of radius 16 (the kit's rounded card), the rows
// leading-aligned with no space between them.
// Inputs in order: title, rows (the children).
Column {
    id: root

    property string title
    default property alias rows: rowColumn.data

    readonly property real s: MacTextSize.scale

    width: parent ? parent.width : implicitWidth
    spacing: 8

    SectionHeader {
        objectName: "receiptSectionHeader"
        width: root.width
        title: root.title
        titleFont: DesignKit.font("Figtree-Bold", 17 * root.s)
        subtitleFont: DesignKit.font("Figtree-Regular", 15 * root.s)
        topPadding: 0
    }

    RoundedCard {
        objectName: "receiptSectionCard"
        width: root.width
        height: rowColumn.implicitHeight
        cornerRadius: 16

        Column {
            id: rowColumn
            objectName: "receiptSectionRows"
            width: root.width
        }
    }
}
