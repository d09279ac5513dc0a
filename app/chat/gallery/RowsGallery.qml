import QtQuick
import PlatformUI
import Vorla.DesignKit

// Message rows, light and dark side by side: scripts/render-qml draws them for people.
Row {
    width: 1200
    height: 940

    Environment.theme: AppTheme.theme
    Environment.reduceMotion: true

    RowsColumn { scheme: Environment.Light; height: parent.height }
    RowsColumn { scheme: Environment.Dark; height: parent.height }
}
