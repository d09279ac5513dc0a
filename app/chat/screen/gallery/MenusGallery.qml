import QtQuick
import PlatformUI
import Vorla.DesignKit

// The chat menu, light and dark side by side: scripts/render-qml draws it for people, and its
// render test finds each scheme's menu and checks the dark one is dark. The picture has room for
// both menus once they open as wide as their widest entry ("Delete Chat…" with its key).
Row {
    width: 500
    height: 280
    spacing: 40

    Environment.theme: AppTheme.theme
    Environment.reduceMotion: true

    MenusColumn { objectName: "lightMenus"; scheme: Environment.Light }
    MenusColumn { objectName: "darkMenus"; scheme: Environment.Dark }
}
