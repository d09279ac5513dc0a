import QtQuick
import PlatformUI
import Vorla.DesignKit

// The sidebar, light and dark side by side: scripts/render-qml draws it for people.
Row {
    width: 2 * 960
    height: 1380

    Environment.theme: AppTheme.theme
    Environment.reduceMotion: true

    SidebarColumn { objectName: "lightSidebars"; scheme: Environment.Light; height: parent.height }
    SidebarColumn { objectName: "darkSidebars"; scheme: Environment.Dark; height: parent.height }
}
