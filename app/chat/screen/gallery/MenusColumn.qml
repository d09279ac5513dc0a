import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.DesignKit

WithScreenBackground {
    id: column

    required property int scheme

    Environment.colorScheme: column.scheme
    width: 300
    palette.window: DesignColors.asset("backgroundColor", column.scheme)
    palette.windowText: DesignColors.asset("primaryTextColor", column.scheme)
    palette.base: DesignColors.asset("textBackgroundColor", column.scheme)
    palette.text: DesignColors.asset("primaryTextColor", column.scheme)
    palette.button: DesignColors.asset("backgroundColor", column.scheme)
    palette.buttonText: DesignColors.asset("primaryTextColor", column.scheme)
    palette.highlight: DesignColors.asset("accent", column.scheme)
    palette.highlightedText: DesignColors.asset("textBackgroundColor", column.scheme)
    palette.mid: DesignColors.asset("borderColorSubtle", column.scheme)

    Item {
        id: anchorItem
        x: 16; y: 16; width: 1; height: 1
        Menu {
            id: menu
            objectName: column.scheme === Environment.Dark ? "darkMenu" : "lightMenu"
            MenuItem { text: "Rename Chat…" }
            MenuItem { text: "Pin Chat"; highlighted: true }
            MenuItem { text: "Regenerate Title"; enabled: false }
            MenuSeparator {}
            MenuItem { text: "Delete Chat…" }
            visible: true
            closePolicy: Popup.NoAutoClose
        }
    }
}
