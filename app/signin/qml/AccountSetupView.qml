import QtQuick
import Vorla.DesignKit
import Vorla.SignIn

// The account-setup steps of the login flow (setup, its error, the PIN pages, no recovery,
// starting over): the page for the state of `step` (a LoginFlowStep name) that its view model
// republishes. Each step gets its own view model (made here unless one is given); every user
// action is one call through it. Idle and working show the spinner alone over the background.
// Inputs: step (then viewModel).
Item {
    id: root
    objectName: "accountSetupView"

    property string step: "ACCOUNT_SETUP"
    property AccountSetupViewModel viewModel: null
    property bool ownsViewModel: false

    readonly property string page: root.viewModel ? root.viewModel.page : "loading"
    readonly property var pageData: root.viewModel ? root.viewModel.pageData : ({})

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    Component.onCompleted: {
        if (root.viewModel)
            return
        root.viewModel = LoginFlowScreens.accountSetupViewModel(root.step, root)
        root.ownsViewModel = true
    }
    onStepChanged: {
        if (root.ownsViewModel)
            root.viewModel = LoginFlowScreens.replaceAccountSetupViewModel(root.viewModel, root.step, root)
    }

    // One page at a time, made when its state comes. Qt 6.4's lint takes the components' reads
    // of the view for unqualified ones.
    // qmllint disable unqualified
    Loader {
        objectName: "accountSetupPinSetup"
        anchors.fill: parent
        active: root.page === "pinSetup"
        sourceComponent: PinSetupView {
            navigation: FlowChrome.inherited()
            host: "accountSetup"
        }
    }
    Loader {
        objectName: "accountSetupPinEntry"
        anchors.fill: parent
        active: root.page === "pinEntry"
        sourceComponent: PinEntryScreen {
            page: root.pageData
            onSubmit: pin => root.viewModel.submitPin(pin)
            onRefresh: root.viewModel.refreshPinEntry()
            onStartOver: root.viewModel.startOver()
        }
    }
    Loader {
        objectName: "accountSetupNoRecovery"
        anchors.fill: parent
        active: root.page === "noRecovery"
        sourceComponent: NoRecoveryScreen {
            page: root.pageData
            onTryAgain: root.viewModel.begin()
            onStartOver: root.viewModel.startOver()
        }
    }
    Loader {
        objectName: "accountSetupPersonalReset"
        anchors.fill: parent
        active: root.page === "personalReset"
        sourceComponent: PersonalResetScreen {
            page: root.pageData
            onAcknowledged: value => root.viewModel.setResetAcknowledged(value)
            onContinueTapped: root.viewModel.continueReset()
        }
    }
    Loader {
        objectName: "accountSetupError"
        anchors.fill: parent
        active: root.page === "error"
        sourceComponent: AccountSetupErrorPage {
            message: root.pageData.message || ""
            onTryAgain: root.viewModel.begin()
        }
    }
    Loader {
        objectName: "accountSetupLoading"
        anchors.fill: parent
        active: root.page === "loading"
        sourceComponent: WithScreenBackground {
            LoadingView {
                anchors.centerIn: parent
            }
        }
    }
}
