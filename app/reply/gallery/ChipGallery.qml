import QtQuick
import PlatformUI
import Vorla.DesignKit

// The composer's trust chip in its six states, light and dark side by side: scripts/render-qml
// draws it for people.
Row {
    width: 560
    height: 420

    Environment.theme: AppTheme.theme
    Environment.reduceMotion: true

    ChipColumn { scheme: Environment.Light; height: parent.height }
    ChipColumn { scheme: Environment.Dark; height: parent.height }
}
