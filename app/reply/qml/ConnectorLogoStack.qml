import QtQuick
import Vorla.Reply

// The connected apps a tool called, as overlapping badges and "+N".
// Inputs in order: connectors, size.
OverlappingIconStack {
    id: root

    property var connectors: []
    property real size: 18

    objectName: "connectorLogoStack"
    items: root.connectors || []
    idRole: "id"
    total: (root.connectors || []).length
    icon: Component {
        ConnectorBadge {
            property var item: null
            connector: item
            size: root.size // qmllint disable unqualified
        }
    }
}
