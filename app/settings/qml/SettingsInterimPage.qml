import QtQuick
import Vorla.DesignKit

// The page of a family or device step of the settings flow until its own page comes: pushed,
// titled with the step, showing nothing else.
// Inputs: step.
ModalFlowScaffold {
    id: root

    property string step

    objectName: "settingsInterimPage"
    navigation: FlowChrome.pushed(root.step)
    subtitle: null
    subtitleImage: null
}
