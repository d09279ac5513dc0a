import QtQuick
import PlatformUI
import Vorla.DesignKit

// Tool-use rows (in progress, completed with its result unfolded, failed) and places cards (one,
// three and twelve places; without a map token every map slot shows "Map unavailable"), light
// and dark side by side: scripts/render-qml draws it for people.
Row {
    width: 880
    height: 1400

    Environment.theme: AppTheme.theme
    Environment.reduceMotion: true

    PlacesColumn { scheme: Environment.Light; height: parent.height }
    PlacesColumn { scheme: Environment.Dark; height: parent.height }
}
