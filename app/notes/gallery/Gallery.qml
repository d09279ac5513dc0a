import QtQuick
import PlatformUI
import Vorla.DesignKit

// The note text pieces under the application theme, light and dark side by side:
// scripts/render-qml draws it for people. Sized up front: the renderer sizes its window once,
// before wrapped texts settle.
Row {
    width: 1800
    height: 1500

    Environment.theme: AppTheme.theme

    NotesColumn { scheme: Environment.Light; height: parent.height }
    NotesColumn { scheme: Environment.Dark; height: parent.height }
}
