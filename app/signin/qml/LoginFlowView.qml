import QtQuick
import Vorla.SignIn

// One step of the login flow: chooses the screen for `step` (a LoginFlowStep name) and hands
// it its view model. The e-mail screen keeps its view model for the life of this view; the
// code and preferred-name screens get a new one each time their content is built, which goes
// with it; the account-setup view makes one per step. IDLE and DISMISS show nothing.
Item {
    id: root

    property string step: "IDLE"
    property var emailAuthViewModel: null

    readonly property string screenName: LoginFlowScreens.screenFor(root.step)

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
        sourceComponent: root.screenName === "email" ? emailScreen
                         : root.screenName === "code" ? codeScreen
                         : root.screenName === "name" ? nameScreen
                         : root.screenName === "setup" ? setupScreen : null
    }
    // The account-setup view follows the step while the setup steps change under it.
    Binding {
        target: screen.item
        property: "step"
        value: root.step
        when: root.screenName === "setup" && screen.item !== null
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
                const model = LoginFlowScreens.signInVerificationViewModel(this)
                if (model)
                    codeView.createObject(this, { viewModel: model })
            }
        }
    }
    Component {
        id: codeView
        EmailVerificationView {}
    }
    Component {
        id: nameScreen
        Item {
            Component.onCompleted: {
                const model = LoginFlowScreens.preferredNameViewModel(true, this)
                if (model)
                    nameView.createObject(this, { viewModel: model })
            }
        }
    }
    Component {
        id: nameView
        PreferredNameView {}
    }
    Component {
        id: setupScreen
        AccountSetupView {}
    }
}
