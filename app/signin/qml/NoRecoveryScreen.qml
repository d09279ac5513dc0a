import QtQuick
import Vorla.Shell
import Vorla.DesignKit
import Vorla.SignIn

// The account has no PIN to recover with: set one on a signed-in device and try again, or
// start over without the personal chats (the only action when no other device is signed in).
// Inputs in order: page (AccountSetupPages.noRecovery), onTryAgain (the signal `tryAgain`),
// onStartOver (`startOver`).
Item {
    id: root
    objectName: "noRecoveryScreen"

    property var page: ({})
    signal tryAgain()
    signal startOver()

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    AccountSetupPage {
        anchors.fill: parent
        icon: "ic_lock"
        headline: root.page.headline || ""
        description: root.page.description || ""
        errorMessage: null
        mainContent: Item {}
        actions: Column {
            spacing: 12
            ProminentButton {
                objectName: "noRecoveryTryAgain"
                width: parent.width
                visible: root.page.showsTryAgain === true
                title: "Try again"
                capsWidth: true
                onAction: root.tryAgain()
            }
            TextButton {
                objectName: "noRecoveryStartOver"
                width: parent.width
                title: "Start over without my personal chats"
                font: DesignKit.font("Figtree-SemiBold", 20 * MacTextSize.scale)
                onAction: root.startOver()
            }
        }
    }
}
