import QtQuick
import PlatformUI
import Vorla.DesignKit

// The agents screen with a linked agent open, the approval and the linked screens under the
// application theme, light beside dark: scripts/render-qml draws them for people.
Row {
    width: lightHalf.width + darkHalf.width
    height: lightHalf.height

    Environment.theme: AppTheme.theme
    Environment.reduceMotion: true

    AgentsColumn { id: lightHalf; objectName: "lightHalf"; prefix: "light"; scheme: Environment.Light }
    AgentsColumn { id: darkHalf; objectName: "darkHalf"; prefix: "dark"; scheme: Environment.Dark }
}
