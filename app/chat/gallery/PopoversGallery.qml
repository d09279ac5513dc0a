import QtQuick
import PlatformUI
import Vorla.DesignKit

// The context window's detail and the debug metrics, light and dark side by side.
Row {
    width: 800
    height: 520

    Environment.theme: AppTheme.theme
    Environment.reduceMotion: true

    PopoversColumn { scheme: Environment.Light; height: parent.height }
    PopoversColumn { scheme: Environment.Dark; height: parent.height }
}
