import QtQuick
import PlatformUI
import Vorla.DesignKit

// A reply being written, light and dark side by side: scripts/render-qml draws it for people.
Row {
    width: 880
    height: 420

    Environment.theme: AppTheme.theme
    Environment.reduceMotion: true

    ReplyColumn { scheme: Environment.Light; height: parent.height }
    ReplyColumn { scheme: Environment.Dark; height: parent.height }
}
