import QtQuick
import LumarUI
import Vorla.Shell
import Vorla.DesignKit

// A failed screen the user can retry: the kit's error view (`message`, a button titled
// `tryAgainTitle` that emits `tryAgainAction`) at its full height, then a text button titled
// `secondaryActionTitle` running `secondaryAction` (only when both are given), then "Log out"
// running `logoutAction` (when given); 16 apart and padded by 16, centred over the screen
// background. The optional actions are function properties.
// Inputs in order: tryAgainAction, logoutAction, message, tryAgainTitle, secondaryActionTitle,
// secondaryAction.
Item {
    id: root

    signal tryAgainAction()
    property var logoutAction: null
    property string message
    property string tryAgainTitle
    property var secondaryActionTitle: null
    property var secondaryAction: null

    readonly property bool hasSecondary: root.secondaryActionTitle !== null && root.secondaryActionTitle !== undefined
                                         && typeof root.secondaryAction === "function"
    readonly property bool hasLogout: typeof root.logoutAction === "function"
    readonly property font buttonFont: DesignKit.font("Figtree-SemiBold", 20 * MacTextSize.scale)

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight
    implicitWidth: stack.implicitWidth + 32
    implicitHeight: stack.implicitHeight + 32

    ScreenBackground {}

    Column {
        id: stack
        objectName: "errorRefreshStack"
        anchors.centerIn: parent
        width: root.width - 32
        spacing: 16

        LumarErrorView {
            objectName: "errorRefreshError"
            width: parent.width
            height: implicitHeight
            message: root.message
            actionTitle: root.tryAgainTitle
            onAction: root.tryAgainAction()
        }

        TextButton {
            objectName: "errorRefreshSecondary"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.hasSecondary
            title: root.hasSecondary ? root.secondaryActionTitle : ""
            font: root.buttonFont
            onAction: root.secondaryAction() // qmllint disable type
        }

        TextButton {
            objectName: "errorRefreshLogout"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.hasLogout
            title: DesignKit.localized("Log out")
            font: root.buttonFont
            onAction: root.logoutAction() // qmllint disable type
        }
    }
}
