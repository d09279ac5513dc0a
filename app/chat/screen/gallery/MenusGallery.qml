import QtQuick
import PlatformUI
import Vorla.DesignKit

Row {
    width: 600
    height: 300
    Environment.theme: AppTheme.theme
    Environment.reduceMotion: true
    MenusColumn { objectName: "lightMenus"; scheme: Environment.Light; height: parent.height }
    MenusColumn { objectName: "darkMenus"; scheme: Environment.Dark; height: parent.height }
}
