import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Settings
import Vorla.Settings.Gallery

// The security pages side by side, in one colour scheme: the devices page with its list, while a
// removal runs and after a failed load; the activity page with entries and empty; the sync status
// header synced and needing attention, and the PIN card of a locked PIN. The tiles' objectNames
// end in the scheme's name.
// Inputs: scheme (Environment.Light or Environment.Dark), suffix.
WithScreenBackground {
    id: root

    property int scheme: Environment.Light
    property string suffix: "Light"

    width: 4 * 430 + 10
    height: 2 * 610 + 10
    Environment.theme: AppTheme.theme
    Environment.colorScheme: root.scheme
    Environment.reduceMotion: true

    SettingsPageSamples { id: samples }

    Grid {
        x: 10
        y: 10
        columns: 4
        spacing: 10

        Item {
            objectName: "devicesPage" + root.suffix
            width: 420; height: 600
            DevicesView { anchors.fill: parent; viewModel: samples.devices("content") }
        }
        Item {
            objectName: "devicesRemovingPage" + root.suffix
            width: 420; height: 600
            DevicesView { anchors.fill: parent; viewModel: samples.devices("removing") }
        }
        Item {
            objectName: "devicesErrorPage" + root.suffix
            width: 420; height: 600
            DevicesView { anchors.fill: parent; viewModel: samples.devices("error") }
        }
        Item {
            objectName: "activityPage" + root.suffix
            width: 420; height: 600
            AccessActivityView { anchors.fill: parent; viewModel: samples.activity(false) }
        }
        Item {
            objectName: "activityEmptyPage" + root.suffix
            width: 420; height: 600
            AccessActivityView { anchors.fill: parent; viewModel: samples.activity(true) }
        }
        Column {
            objectName: "syncHeaders" + root.suffix
            width: 420; height: 600
            spacing: 28
            SyncStatusHeader { width: parent.width; state: samples.cloudSync("synced").uiState }
            SyncStatusHeader { width: parent.width; state: samples.cloudSync("attention").uiState }
        }
        Item {
            objectName: "pinCardLocked" + root.suffix
            width: 420; height: 600
            PinAttentionCard { x: 16; y: 16; width: parent.width - 32; state: "LOCKED" }
        }
    }
}
