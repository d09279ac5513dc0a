import QtQuick
import PlatformUI
import Vorla.DesignKit

// The shared reply review cards and the draft under review, light and dark side by side:
// scripts/render-qml draws them for people.
Row {
    width: 1200
    height: 900

    Environment.theme: AppTheme.theme
    Environment.reduceMotion: true

    ReviewColumn { scheme: Environment.Light; height: parent.height }
    ReviewColumn { scheme: Environment.Dark; height: parent.height }
}
