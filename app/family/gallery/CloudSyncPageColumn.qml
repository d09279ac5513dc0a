import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Settings
import Vorla.Settings.Gallery
import Vorla.Family

// The "Vodora & Devozovu" page whole, in one colour scheme, over the settings gallery's fixed
// states (no shared core, so no family parts): synced with two devices, needing attention, and
// with a locked PIN (its card and the PIN row). Each tile's objectName ends in the scheme's
// name; `statusTint` names the colour its status icon is drawn in (the renderer checks it).
// Inputs: scheme (Environment.Light or Environment.Dark), suffix.
WithScreenBackground {
    id: root

    property int scheme: Environment.Light
    property string suffix: "Light"

    width: 3 * 430 + 10
    height: 1010
    Environment.theme: AppTheme.theme
    Environment.colorScheme: root.scheme
    Environment.reduceMotion: true

    SettingsPageSamples { id: samples }

    Row {
        x: 10
        y: 10
        spacing: 10

        Item {
            objectName: "cloudSyncSynced" + root.suffix
            readonly property string statusTint: "accent"
            width: 420; height: 990
            CloudSyncView {
                anchors.fill: parent
                cloudSync: samples.cloudSync("synced")
                devices: samples.devices("content")
                requests: null; invitations: null; members: null
            }
        }
        Item {
            objectName: "cloudSyncAttention" + root.suffix
            readonly property string statusTint: "errorColor"
            width: 420; height: 990
            CloudSyncView {
                anchors.fill: parent
                cloudSync: samples.cloudSync("attention")
                devices: samples.devices("content")
                requests: null; invitations: null; members: null
            }
        }
        Item {
            objectName: "cloudSyncLocked" + root.suffix
            readonly property string statusTint: "accent"
            width: 420; height: 990
            CloudSyncView {
                anchors.fill: parent
                cloudSync: samples.cloudSync("synced")
                devices: samples.devices("locked")
                requests: null; invitations: null; members: null
            }
        }
    }
}
