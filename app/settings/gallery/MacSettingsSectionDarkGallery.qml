import QtQuick
import PlatformUI

// The "This computer" section in the dark scheme: scripts/render-qml draws it for people.
MacSettingsSectionColumn {
    scheme: Environment.Dark
    suffix: "Dark"
}
