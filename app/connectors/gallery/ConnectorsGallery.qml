import QtQuick
import PlatformUI
import Vorla.DesignKit

// The connectors screen, the category picker, catalogue rows and the empty detail under the
// application theme, light beside dark: scripts/render-qml draws them for people.
Row {
    width: lightHalf.width + darkHalf.width
    height: lightHalf.height

    Environment.theme: AppTheme.theme
    Environment.reduceMotion: true

    ConnectorsColumn { id: lightHalf; objectName: "lightHalf"; prefix: "light"; scheme: Environment.Light }
    ConnectorsColumn { id: darkHalf; objectName: "darkHalf"; prefix: "dark"; scheme: Environment.Dark }
}
