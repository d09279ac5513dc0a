import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.SignIn

// One step of the login flow: chooses the screen for `step` (a LoginFlowStep name) and hands
// it its view model. The e-mail screen keeps its view model for the life of this view; the
// code screen gets a new one each time its content is built. IDLE and DISMISS show nothing.
Item {
    id: root

    property string step: "IDLE"
    property var emailAuthViewModel: null

    readonly property bool isAccountSetup: ["ACCOUNT_SETUP", "ACCOUNT_SETUP_ERROR", "PIN_SETUP", "PIN_ENTRY",
                                            "NO_RECOVERY", "PERSONAL_RESET_CONFIRMATION"].indexOf(root.step) >= 0

    objectName: "loginFlowView"
    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    function emailViewModel() {
        if (!root.emailAuthViewModel)
            root.emailAuthViewModel = LoginFlowScreens.emailAuthViewModel()
        return root.emailAuthViewModel
    }

    Loader {
        id: screen
        anchors.fill: parent
        sourceComponent: root.step === "EMAIL_ENTRY" ? emailScreen
                         : root.step === "OTP_VERIFICATION" ? codeScreen
                         : root.step === "PREFERRED_NAME" ? nameScreen
                         : root.isAccountSetup ? setupScreen : null
    }

    Component {
        id: emailScreen
        Item {
            Component.onCompleted: {
                const model = root.emailViewModel()
                if (model)
                    emailView.createObject(this, { viewModel: model })
            }
        }
    }
    Component {
        id: emailView
        EmailAuthView {}
    }
    Component {
        id: codeScreen
        Item {
            Component.onCompleted: {
                const model = LoginFlowScreens.signInVerificationViewModel()
                if (model)
                    codeView.createObject(this, { viewModel: model, navigation: FlowChrome.inherited() })
            }
        }
    }
    Component {
        id: codeView
        EmailVerificationView {}
    }
    Component {
        id: nameScreen
        PreferredNameView {}
    }
    Component {
        id: setupScreen
        AccountSetupView { step: root.step }
    }
}
