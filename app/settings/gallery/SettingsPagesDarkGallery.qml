import QtQuick
import PlatformUI

// The settings sheet's pages in the dark scheme: scripts/render-qml draws them for people.
SettingsPagesColumn {
    scheme: Environment.Dark
    suffix: "Dark"
}
