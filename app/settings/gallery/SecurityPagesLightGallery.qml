import QtQuick
import PlatformUI

// The security pages in the light scheme: scripts/render-qml draws them for people.
SecurityPagesColumn {
    scheme: Environment.Light
    suffix: "Light"
}
