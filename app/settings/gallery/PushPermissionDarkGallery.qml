import QtQuick
import PlatformUI

// The notification question in the dark scheme: scripts/render-qml draws it for people.
PushPermissionColumn {
    scheme: Environment.Dark
    suffix: "Dark"
}
