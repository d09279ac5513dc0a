import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Connectors
import Vorla.Connectors.Samples

// One scheme's worth of the connectors screens: the screen in three fixed states (the full
// catalogue with the connected Inbox open; a failed page with an authorization pending; nothing
// matching in a category, nothing open), then the category picker, three rows (plain,
// connected, selected), the empty detail and the proactive box on its own.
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
    height: 3 * (680 + 20) + 40 + 900 + 40

    SampleConnectors { id: catalogueSample; sample: "catalogue" }
    SampleConnectors { id: failureSample; sample: "failure" }
    SampleConnectors { id: noMatchSample; sample: "noMatch" }

    Rectangle {
        x: 20; y: 20
        width: 900; height: 680
        color: DesignColors.asset("backgroundColor", column.scheme)

        ConnectorsView {
            objectName: column.prefix + "Screen"
            viewModel: catalogueSample.viewModel
        }
    }

    Rectangle {
        objectName: column.prefix + "FailureScreen"
        x: 20; y: 680 + 40
        width: 900; height: 680
        color: DesignColors.asset("backgroundColor", column.scheme)

        ConnectorsView {
            viewModel: failureSample.viewModel
        }
    }

    Rectangle {
        objectName: column.prefix + "NoMatchScreen"
        x: 20; y: 2 * (680 + 20) + 20
        width: 900; height: 680
        color: DesignColors.asset("backgroundColor", column.scheme)

        ConnectorsView {
            viewModel: noMatchSample.viewModel
        }
    }

    Row {
        x: 20; y: 3 * (680 + 20) + 40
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

            ProactiveConnectorsBox {
                objectName: column.prefix + "ProactiveBox"
                width: 360
                height: implicitHeight
                tiles: [
                    { connector: column.catalogue[0], status: "Proactive", isOn: true, isConnected: true, isSelected: false },
                    { connector: column.catalogue[1], status: "Connect", isOn: false, isConnected: false, isSelected: false }
                ]
            }
        }
    }
}
