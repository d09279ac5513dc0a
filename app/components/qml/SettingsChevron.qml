import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit

// "ic_chevron_right" fitted into 20 × s, in "accent"; decoration only.
Image {
    objectName: "settingsChevron"
    width: 20 * MacTextSize.scale
    height: 20 * MacTextSize.scale
    fillMode: Image.PreserveAspectFit
    cache: false
    sourceSize: Qt.size(width, height) // qmllint disable type
    source: Lumar.templateIcon(AppTheme.theme.iconSource("ic_chevron_right"),
                               DesignColors.asset("accent", Environment.colorScheme))
    Accessible.ignored: true
}
