import QtQuick
import PlatformUI
import Vorla.DesignKit

// The held family cards, light and dark side by side: scripts/render-qml draws them for people.
Row {
    width: 760
    height: 980

    Environment.theme: AppTheme.theme
    Environment.reduceMotion: true

    HeldFamilyColumn { objectName: "lightCards"; scheme: Environment.Light; height: parent.height }
    HeldFamilyColumn { objectName: "darkCards"; scheme: Environment.Dark; height: parent.height }
}
