import QtQuick
import PlatformUI
import Vorla.DesignKit

// The sidebar chrome, light and dark side by side: scripts/render-qml draws it for people.
Row {
    width: 760
    height: 640

    Environment.theme: AppTheme.theme
    Environment.reduceMotion: true

    SidebarChromeColumn { objectName: "lightColumn"; scheme: Environment.Light; height: parent.height }
    SidebarChromeColumn { objectName: "darkColumn"; scheme: Environment.Dark; height: parent.height }
}
