import QtQuick
import Vorla.DesignKit
import Vorla.SignIn

// The page of a failed account setup: "Setup needs attention", the shared core's message and
// "Try again".
// Inputs in order: message, onTryAgain (the signal `tryAgain`).
AccountSetupPage {
    id: root
    objectName: "accountSetupErrorPage"

    property string message
    signal tryAgain()

    icon: "ic_alert_circle"
    headline: "Setup needs attention"
    description: root.message
    errorMessage: null
    mainContent: Item {}
    actions: ProminentButton {
        objectName: "accountSetupErrorTryAgain"
        title: "Try again"
        capsWidth: true
        onAction: root.tryAgain()
    }
}
