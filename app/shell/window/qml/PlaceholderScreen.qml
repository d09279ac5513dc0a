// The main window's screens are loaded from their files by its screen loader when their place
// comes, in the loader's context: they reach the window (`window`) from there.
// qmllint disable unqualified
import QtQuick
import PlatformUI
import Vorla.DesignKit

// A plain text naming a place the main window has no screen for yet.
Item {
    objectName: "stepPlaceholder"
    Text {
        objectName: "stepPlaceholderText"
        anchors.centerIn: parent
        text: window.viewModel.stepName
        textFormat: Text.PlainText
        font: DesignKit.font("Figtree-Medium", 17)
        color: DesignColors.asset("secondaryTextColor", Environment.colorScheme)
    }
}
