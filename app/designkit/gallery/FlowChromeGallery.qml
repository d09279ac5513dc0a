import QtQuick
import PlatformUI
import Vorla.DesignKit

// The sheet and flow chrome under the application theme, light and dark side by side: a hero
// step with a field and the error tone in a flow sheet, a fitted sheet with a form and a
// refresh button, and the focused search field. scripts/render-qml draws it for people.
Row {
    width: 1240
    height: 1260

    Environment.theme: AppTheme.theme

    FlowChromeColumn { scheme: Environment.Light; height: parent.height }
    FlowChromeColumn { scheme: Environment.Dark; height: parent.height }
}
