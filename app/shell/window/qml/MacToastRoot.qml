import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Shell.Window

// What the toast panel shows (or what is drawn over the host's content where windows cannot be
// placed): the toast container with the app's theme, in "Figtree-Regular" at 17 points times
// the text size, 8 points below the top edge. Each frame the toast reports goes to
// MacToasts.hostFrameChanged.
Control {
    id: root
    objectName: "toastRoot"

    Environment.theme: AppTheme.theme
    font.family: "Figtree-Regular"
    font.pointSize: 17 * MacTextSize.scale
    topPadding: 8
    leftPadding: 0
    rightPadding: 0
    bottomPadding: 0
    background: null

    contentItem: ToastContainerView {
        objectName: "toastContainer"
        onToastFrameChange: (id, rect) => MacToasts.hostFrameChanged(rect) // qmllint disable unqualified
    }
}
