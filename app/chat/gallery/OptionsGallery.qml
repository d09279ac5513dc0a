import QtQuick
import PlatformUI
import Vorla.DesignKit

// The conversation options menu under the application theme, light and dark side by side.
// scripts/render-qml draws it for people.
Row {
    width: 920
    height: 220

    Environment.theme: AppTheme.theme
    Environment.reduceMotion: true

    OptionsColumn { scheme: Environment.Light; height: parent.height }
    OptionsColumn { scheme: Environment.Dark; height: parent.height }
}
