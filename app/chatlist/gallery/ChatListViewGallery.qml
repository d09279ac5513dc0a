import QtQuick
import PlatformUI
import Vorla.DesignKit

// The drawer's chat list, light and dark side by side: scripts/render-qml draws it for people.
Row {
    width: 4 * 380
    height: 1560

    Environment.theme: AppTheme.theme
    Environment.reduceMotion: true

    ChatListViewColumn { objectName: "lightLists"; scheme: Environment.Light; height: parent.height }
    ChatListViewColumn { objectName: "darkLists"; scheme: Environment.Dark; height: parent.height }
}
