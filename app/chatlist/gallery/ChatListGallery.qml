import QtQuick
import PlatformUI
import Vorla.DesignKit

// The chat list's rows, light and dark side by side: scripts/render-qml draws them for people.
Row {
    width: 1240
    height: 1500

    Environment.theme: AppTheme.theme
    Environment.reduceMotion: true

    ChatListColumn { scheme: Environment.Light; height: parent.height }
    ChatListColumn { scheme: Environment.Dark; height: parent.height }
}
