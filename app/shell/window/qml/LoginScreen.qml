// The main window's screens are loaded from their files by its screen loader when their place
// comes, in the loader's context: they reach the window (`window`) from there.
// qmllint disable unqualified
import QtQuick
import Vorla.SignIn

// The login flow's screens in the main window; the view stays while its steps change.
LoginFlowView {
    step: window.viewModel.loginStep
}
