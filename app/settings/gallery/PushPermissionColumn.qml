import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Settings

// The notification question in one colour scheme, side by side: waiting for an answer, and
// while one is handled ("Turn on notifications" loading, "Not now" disabled). The panels'
// objectNames end in the scheme's name. Inputs: scheme (Environment.Light or .Dark), suffix.
WithScreenBackground {
    id: root

    property int scheme: Environment.Light
    property string suffix: "Light"

    width: 2 * 520 + 30
    height: 620 + 20
    Environment.theme: AppTheme.theme
    Environment.colorScheme: root.scheme
    Environment.reduceMotion: true

    Row {
        x: 10
        y: 10
        spacing: 10

        PushPermissionContent {
            objectName: "pushPermissionAsking" + root.suffix
            isRequesting: false
        }
        PushPermissionContent {
            objectName: "pushPermissionRequesting" + root.suffix
            isRequesting: true
        }
    }
}
