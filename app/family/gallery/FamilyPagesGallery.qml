import QtQuick
import PlatformUI
import Vorla.DesignKit

// The family and security page's family parts (request cards, the section full, paused and
// without its list), light and dark side by side: scripts/render-qml draws them for people.
Row {
    width: 920
    height: 1720

    Environment.theme: AppTheme.theme
    Environment.reduceMotion: true

    FamilyPagesColumn { objectName: "lightSections"; scheme: Environment.Light; height: parent.height }
    FamilyPagesColumn { objectName: "darkSections"; scheme: Environment.Dark; height: parent.height }
}
