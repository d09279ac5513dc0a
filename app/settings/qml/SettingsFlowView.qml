import QtQuick
import PlatformUI
import Vorla.DesignKit

// The screen of one settings step. For now a page that names the step it stands for; it has
// no controls of its own, so the settings sheet is left only through the sheet itself.
// Inputs in order: step (a SettingsFlowStep name).
Item {
    id: root
    objectName: "settingsFlowView"

    property string step: "SETTINGS_MAIN"

    width: parent ? parent.width : 640
    height: parent ? parent.height : 760

    Text {
        objectName: "settingsFlowStepName"
        anchors.centerIn: parent
        text: root.step
        textFormat: Text.PlainText
        font: DesignKit.font("Figtree-Medium", 17)
        color: DesignColors.asset("secondaryTextColor", Environment.colorScheme)
    }
}
