import QtQuick
import PlatformUI
import Vorla.DesignKit

// Every shared small view under the application theme, light and dark side by side:
// scripts/render-qml draws it for people. Sized up front: the renderer sizes its window once,
// before wrapped texts settle.
Row {
    width: 880
    height: 1540

    Environment.theme: AppTheme.theme

    ComponentsColumn { scheme: Environment.Light; height: parent.height }
    ComponentsColumn { scheme: Environment.Dark; height: parent.height }
}
