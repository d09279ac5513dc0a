import QtQuick
import PlatformUI
import Vorla.DesignKit

// The model cards, light and dark side by side: scripts/render-qml draws them for people.
Row {
    width: 2 * 460
    height: 1200

    Environment.theme: AppTheme.theme
    Environment.reduceMotion: true

    ModelCardColumn { id: light; objectName: "lightCards"; scheme: Environment.Light }
    ModelCardColumn { id: dark; objectName: "darkCards"; scheme: Environment.Dark }
}
