// The main window's screens are loaded from their files by its screen loader when their place
// comes, in the loader's context: they reach the window (`window`) from there.
// qmllint disable unqualified
import QtQuick
import Vorla.RootFlow

// The interim family step in the main window.
InterimFamilyStep {
    onContinued: window.viewModel.familyCompleted()
}
