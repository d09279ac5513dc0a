import QtQuick
import PlatformUI
import Vorla.DesignKit

// The toast panel's toasts, light and dark side by side: scripts/render-qml draws it for people
// (VORLA_RENDERER=app/shell/window/window-render-qml).
Row {
    Environment.theme: AppTheme.theme
    Environment.reduceMotion: true

    ToastPanelColumn { objectName: "lightToasts"; scheme: Environment.Light }
    ToastPanelColumn { objectName: "darkToasts"; scheme: Environment.Dark }
}
