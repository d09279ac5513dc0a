import QtQuick
import PlatformUI

// The settings sheet's pages in the light scheme: scripts/render-qml draws them for people.
SettingsPagesColumn {
    scheme: Environment.Light
    suffix: "Light"
}
