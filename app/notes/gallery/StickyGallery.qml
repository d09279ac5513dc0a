import QtQuick
import PlatformUI
import Vorla.DesignKit

// The stickies and what waits under the application theme, light and dark side by side:
// scripts/render-qml draws it for people. Sized up front: the renderer sizes its window once,
// before wrapped texts settle.
Row {
    width: 2800
    height: 2000

    Environment.theme: AppTheme.theme

    StickyColumn { scheme: Environment.Light; height: parent.height }
    StickyColumn { scheme: Environment.Dark; height: parent.height }
}
