import QtQuick
import PlatformUI

// The security pages in the dark scheme: scripts/render-qml draws them for people.
SecurityPagesColumn {
    scheme: Environment.Dark
    suffix: "Dark"
}
