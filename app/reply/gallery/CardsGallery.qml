import QtQuick
import PlatformUI
import Vorla.DesignKit

// The weather card (full, and with no forecast) and the sports card, light and dark side by
// side: scripts/render-qml draws it for people.
Row {
    width: 880
    height: 920

    Environment.theme: AppTheme.theme
    Environment.reduceMotion: true

    CardsColumn { scheme: Environment.Light; height: parent.height }
    CardsColumn { scheme: Environment.Dark; height: parent.height }
}
