import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Family

// The confirmation that leaves the family ("leave": "ic_log_out", "Leave family") or ends it
// ("end": "ic_trash_2", "End family"): the hero in "errorColor", the acknowledgment (disabled
// while working) and the button (loading while working, keeping the keyboard it holds meanwhile, enabled only when
// the state allows it). The state's error is the hero's error line. While working the back control is out of the way.
// Inputs in order: state (FamilyDepartureViewModel.uiState), departure ("leave" or "end"),
// onAcknowledged, onConfirm.
Item {
    id: root
    objectName: "leaveFamilyContent"

    property var state: ({})
    property string departure: "leave"
    signal acknowledged(bool value)
    signal confirm()

    readonly property real s: MacTextSize.scale
    readonly property color errorTint: DesignColors.asset("errorColor", Environment.colorScheme)
    readonly property var texts: FamilyPages.leaveTexts(root.departure)
    readonly property bool isWorking: root.state.isWorking === true

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    HeroFlowScreen {
        objectName: "leaveFamilyHero"
        anchors.fill: parent
        navigation: FlowChrome.pushed(null)
        isWorking: root.isWorking
        iconName: root.texts.icon
        iconBoxSize: 64
        iconSize: 32
        iconTint: root.errorTint
        headline: root.texts.headline
        headlineFont: DesignKit.font("Figtree-Bold", 32 * root.s)
        description: root.texts.description
        descriptionFont: DesignKit.font("Figtree-Medium", 15.5 * root.s)
        descriptionTone: FlowChrome.Secondary
        maxContentWidth: 640
        scrollActions: false
        errorMessage: root.state.errorMessage ?? null
        entry: null
        actions: Column {
            spacing: 12
            FlowAcknowledgment {
                objectName: "leaveFamilyAcknowledgment"
                width: parent.width
                label: root.texts.acknowledgment
                isOn: root.state.acknowledged === true
                isDisabled: root.isWorking
                tint: root.errorTint
                isDestructive: true
                onChange: value => root.acknowledged(value)
            }
            ProminentButton {
                objectName: "leaveFamilyButton"
                width: parent.width
                title: root.texts.button
                isLoading: root.isWorking
                keepsKeyboard: true
                isDisabled: root.state.canConfirm !== true
                isDestructive: true
                isDefault: false
                capsWidth: true
                onAction: root.confirm()
            }
        }
    }
}
