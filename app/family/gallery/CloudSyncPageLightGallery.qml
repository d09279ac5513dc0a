import QtQuick
import PlatformUI

// The family and security page in the light scheme: scripts/render-qml draws it for people.
CloudSyncPageColumn {
    scheme: Environment.Light
    suffix: "Light"
}
