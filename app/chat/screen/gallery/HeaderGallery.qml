import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit

// The chat header's title blocks and the drawer button, light and dark side by side:
// scripts/render-qml draws them for people.
Row {
    width: 840
    height: 420

    Environment.theme: AppTheme.theme
    Environment.reduceMotion: true
    // A chat column 472 wide: each title block is at most 300.
    Component.onCompleted: MacDetailColumn.chatWidth = 472

    HeaderColumn { objectName: "lightHeaders"; scheme: Environment.Light; height: parent.height }
    HeaderColumn { objectName: "darkHeaders"; scheme: Environment.Dark; height: parent.height }
}
