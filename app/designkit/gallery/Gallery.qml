import QtQuick
import PlatformUI
import Vorla.DesignKit

// Every design-kit component under the application theme, light and dark side by side:
// scripts/render-qml draws it for people. Sized up front: the renderer sizes its window once,
// before wrapped texts settle.
Row {
    width: 880
    height: 1500

    Environment.theme: AppTheme.theme

    DesignKitColumn { scheme: Environment.Light; height: parent.height }
    DesignKitColumn { scheme: Environment.Dark; height: parent.height }
}
