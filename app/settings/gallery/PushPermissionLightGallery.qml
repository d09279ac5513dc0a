import QtQuick
import PlatformUI

// The notification question in the light scheme: scripts/render-qml draws it for people.
PushPermissionColumn {
    scheme: Environment.Light
    suffix: "Light"
}
