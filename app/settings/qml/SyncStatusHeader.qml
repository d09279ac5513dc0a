import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Settings

// The head of the "Vodora & Devozovu" page: the status header of the sync state (its icon,
// tint, title, message, detail and loading by the rules of SecurityPages.header) and, 12 below,
// the state's action: a prominent button 8 lower while the state requires attention, else a
// text button; none while syncing or without a label. Both run `action`.
// Inputs in order: state (a cloud sync `uiState`), onAction (the signal `action`).
Item {
    id: root
    objectName: "syncStatusHeader"

    property var state: ({})
    signal action()

    readonly property var shown: SecurityPages.header(root.state ?? {})
    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme

    width: parent ? parent.width : implicitWidth
    implicitWidth: 400
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: root.width
        spacing: 12

        StatusHeader {
            objectName: "syncStatusHeaderStatus"
            width: column.width
            iconName: root.shown.icon
            tint: DesignColors.asset(root.shown.tint, root.scheme)
            title: root.shown.title
            message: root.shown.message
            detail: root.shown.detail
            isLoading: root.shown.isLoading
        }
        Item {
            objectName: "syncStatusProminentAction"
            visible: root.shown.button === "prominent"
            width: column.width
            height: visible ? prominent.implicitHeight + 8 : 0
            ProminentButton {
                id: prominent
                y: 8
                width: parent.width
                title: root.shown.buttonTitle
                capsWidth: true
                onAction: root.action()
            }
        }
        TextButton {
            objectName: "syncStatusTextAction"
            visible: root.shown.button === "text"
            anchors.horizontalCenter: parent.horizontalCenter
            title: root.shown.buttonTitle
            font: DesignKit.font("Figtree-SemiBold", 20 * root.s)
            onAction: root.action()
        }
    }
}
