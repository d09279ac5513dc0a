import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.SignIn

// The PIN setup screen for its host ("accountSetup" or "settings"): the page of the shared PIN
// setup's step over its view model (made once for the screen unless one is given), with the
// screen's digits and kept first PIN in the view model. No control takes input while saving.
// The app going to the background and the screen going away are reported to it.
// Inputs in order: navigation, host (then viewModel).
Item {
    id: root
    objectName: "pinSetupView"

    property modalFlowNavigation navigation: FlowChrome.inherited()
    property string host: "accountSetup"
    property PinSetupViewModel viewModel: null

    readonly property int scenePhase: Environment.scenePhase

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    Component.onCompleted: {
        if (!root.viewModel)
            root.viewModel = LoginFlowScreens.pinSetupViewModel(root.host, root)
    }
    onScenePhaseChanged: {
        if (root.viewModel)
            root.viewModel.scenePhaseChanged(root.scenePhase)
    }
    Component.onDestruction: {
        if (root.viewModel)
            root.viewModel.screenRemoved()
    }

    PinSetupContent {
        objectName: "pinSetupPage"
        anchors.fill: parent
        enabled: root.viewModel !== null && root.viewModel.step !== "SAVING"
        page: root.viewModel ? root.viewModel.page : ({})
        navigation: root.navigation
        code: root.viewModel ? root.viewModel.code : ""
        onCodeEdited: edited => root.viewModel.editCode(edited)
        onAcknowledged: value => root.viewModel.setAcknowledged(value)
        onContinueTapped: root.viewModel.continueFromIntro()
        onPinComplete: pin => root.viewModel.submit(pin)
        onSavedShown: root.viewModel.savedConfirmationShown()
        onDone: root.viewModel.acknowledgeDone()
    }
}
