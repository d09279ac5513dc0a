import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Connectors

// One scheme's worth of the connectors screens: the screen over a stand-in view model (the
// catalogue loaded, Calendar open and loading), then the category picker, three rows (plain,
// connected, selected) and the empty detail.
WithScreenBackground {
    id: column

    required property int scheme
    required property string prefix

    readonly property var catalogue: [
        { id: "mail", name: "Mail", description: "Read and send mail from your inbox.", logoUrl: null },
        { id: "calendar", name: "Calendar", description: "See and plan your events.", logoUrl: null },
        { id: "notes", name: "Notes", description: "Find and write notes.", logoUrl: null },
        { id: "weather", name: "Weather", description: "Forecasts for your places.", logoUrl: null }
    ]
    readonly property var categories: [
        { id: "c1", name: "calendar", title: "Calendar" },
        { id: "c2", name: "communication", title: "Communication" },
        { id: "c3", name: "productivity", title: "Productivity" }
    ]

    Environment.colorScheme: column.scheme
    width: 900 + 40
    height: 680 + 40 + 560 + 40

    // What the screen reads of its view model, and the calls it makes while it shows.
    QtObject {
        id: standIn
        property var uiState: ({ query: "", category: "", categories: column.categories, connectors: column.catalogue,
                                 catalogLoaded: true, detailLoading: true })
        property var selectedId: "calendar"
        property var actionFailure: null
        property string authorizationUrl
        property var builtins: []
        function refresh() {}
        function observe() {}
        function observeSelection() {}
        function observeFailures() {}
        function observeBuiltins() {}
        function endObservations() {}
        function search(query) {}
    }

    Rectangle {
        x: 20; y: 20
        width: 900; height: 680
        color: DesignColors.asset("backgroundColor", column.scheme)

        ConnectorsView {
            objectName: column.prefix + "Screen"
            viewModel: standIn
        }
    }

    Row {
        x: 20; y: 680 + 60
        spacing: 20

        Rectangle {
            width: 460; height: 520
            color: DesignColors.asset("backgroundColor", column.scheme)

            ConnectorCategoryPicker {
                objectName: column.prefix + "Picker"
                height: 520
                categories: column.categories
                selectedID: "c3"
            }
        }

        Column {
            width: 360
            spacing: 12

            ConnectorCatalogRow {
                objectName: column.prefix + "PlainRow"
                connector: column.catalogue[0]
            }
            ConnectorCatalogRow {
                objectName: column.prefix + "ConnectedRow"
                connector: column.catalogue[3]
                status: "Connected"
                connected: true
            }
            ConnectorCatalogRow {
                objectName: column.prefix + "SelectedRow"
                connector: column.catalogue[1]
                isSelected: true
            }

            MacCatalogEmptyDetail {
                objectName: column.prefix + "EmptyDetail"
                width: 360
                height: 200
                icon: "ic_blocks"
                title: "Choose a connector"
                message: "Pick one from the list to see what it can do."
            }
        }
    }
}
