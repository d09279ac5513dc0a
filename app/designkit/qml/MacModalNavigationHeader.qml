import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit

// The header row of a sheet or flow step: the NavigationHeader centred, 44 in from both sides
// so that it never runs under the 36-point buttons, over a row of the MacBackButton (`icon`,
// spoken `closeTitle`, emitting `close`) at the leading edge and, with a `refresh` offer, the
// MacRefreshHeaderButton at the trailing edge. As wide as offered, at least 36 tall.
// Inputs in order: title, closeTitle, onClose (the signal `close`), subtitle, subtitleImage,
// icon, refresh (a macFlowRefresh, or null for none).
Item {
    id: root

    property string title
    property string closeTitle
    property var subtitle: null
    property var subtitleImage: null
    property string icon: "ic_x"
    property var refresh: null
    signal close()

    readonly property bool hasRefresh: FlowChrome.hasRefresh(root.refresh)

    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(36, titleBlock.implicitHeight)

    NavigationHeader {
        id: titleBlock
        objectName: "modalHeaderTitleBlock"
        x: 44
        width: Math.max(0, root.width - 88)
        anchors.verticalCenter: parent.verticalCenter
        title: root.title
        subtitle: root.subtitle
        subtitleImage: root.subtitleImage
        subtitleImageSize: 16 * MacTextSize.scale
    }

    MacBackButton {
        objectName: "modalHeaderBack"
        anchors.verticalCenter: parent.verticalCenter
        x: 0
        iconName: root.icon
        title: root.closeTitle
        onBack: root.close()
    }

    // Made only with an offer. Qt 6.4's lint takes the component's reads of the header for
    // unqualified ones.
    // qmllint disable unqualified
    Loader {
        objectName: "modalHeaderRefreshSlot"
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: parent.right
        active: root.hasRefresh
        sourceComponent: MacRefreshHeaderButton {
            refresh: FlowChrome.refreshOf(root.refresh)
        }
    }
}
