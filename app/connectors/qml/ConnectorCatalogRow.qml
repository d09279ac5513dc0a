import QtQuick
import Vorla.DesignKit
import Vorla.Connectors

// The catalogue row of one connector: its name over the screen's status line (the connector's
// description while the status is empty), active when connected, its logo (44, the placeholder
// tinted "secondaryTextColor"), and the hint "View connector details"; a click leaves the keyboard
// to the details it opens. Names and descriptions are data: plain text.
// Inputs in order: connector ({name, description, logoUrl}), status, connected, isSelected, action.
CatalogRow {
    id: root

    property var connector: ({})
    property string status
    property bool connected: false

    objectName: "connectorCatalogRow"
    title: root.connector && root.connector.name ? root.connector.name : ""
    subtitle: root.status.length > 0 ? root.status
                                     : (root.connector && root.connector.description ? root.connector.description : "")
    isActive: root.connected
    // A click opens the connector's details, which take the keyboard: the row keeps out of its way.
    takesKeyboardOnClick: false
    accessibilityHint: DesignKit.localized("View connector details")
    // Made by the row's loader, so not bound to this file's context.
    logo: Component {
        ConnectorLogo {
            url: root.connector ? root.connector.logoUrl : null // qmllint disable unqualified
            size: 44
            showsPlaceholder: true
            placeholderTint: DesignColors.asset("secondaryTextColor", root.scheme) // qmllint disable unqualified
            onLightPlate: false // qmllint disable unqualified
        }
    }
}
