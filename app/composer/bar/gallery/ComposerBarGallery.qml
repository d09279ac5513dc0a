import QtQuick
import PlatformUI
import Vorla.DesignKit

// The composer bar's cards and alerts, light and dark side by side: scripts/render-qml draws
// them for people.
Row {
    width: 1704
    height: 1150

    Environment.theme: AppTheme.theme
    Environment.reduceMotion: true

    ComposerBarColumn { objectName: "lightHalf"; scheme: Environment.Light; height: parent.height }
    ComposerBarColumn { objectName: "darkHalf"; scheme: Environment.Dark; height: parent.height }
}
