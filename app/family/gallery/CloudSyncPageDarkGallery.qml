import QtQuick
import PlatformUI

// The family and security page in the dark scheme: scripts/render-qml draws it for people.
CloudSyncPageColumn {
    scheme: Environment.Dark
    suffix: "Dark"
}
