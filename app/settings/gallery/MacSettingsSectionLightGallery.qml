import QtQuick
import PlatformUI

// The "This computer" section in the light scheme: scripts/render-qml draws it for people.
MacSettingsSectionColumn {
    scheme: Environment.Light
    suffix: "Light"
}
