import QtQuick
import Vorla.Shell
import Vorla.DesignKit

// A section of a settings page: its header (the title in Figtree SemiBold 20 × s, 12 above) over
// its cards (the children), 12 apart.
// Inputs in order: title, cards.
Column {
    id: root

    property string title
    default property alias cards: holder.data

    width: parent ? parent.width : implicitWidth
    spacing: 12

    SectionHeader {
        objectName: "settingsSectionHeader"
        width: root.width
        title: root.title
        subtitle: null
        titleFont: DesignKit.font("Figtree-SemiBold", 20 * MacTextSize.scale)
        subtitleFont: DesignKit.font("Figtree-Regular", 15 * MacTextSize.scale)
        topPadding: 12
    }

    Column {
        id: holder
        width: root.width
        spacing: 12
    }
}
