import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Family

// The confirmation that removes one member: the hero (pushed without a title, "ic_users" in
// "errorColor", "Remove <name> from the family?" and what it means), the acknowledgment
// (disabled while removing) and "Remove" (loading while removing, keeping the keyboard it holds meanwhile, enabled only when the state
// allows it, spoken as "Remove <name> from the family"). The name is the member's, or "this
// family member". The state's error is the hero's error line; the back control is out of the way while removing.
// Inputs in order: state (FamilyMembersViewModel.uiState), member (its selected row),
// onAcknowledged, onRemove.
Item {
    id: root
    objectName: "removeFamilyMemberContent"

    property var state: ({})
    property var member: ({})
    signal acknowledged(bool value)
    signal remove()

    readonly property real s: MacTextSize.scale
    readonly property color errorTint: DesignColors.asset("errorColor", Environment.colorScheme)
    readonly property var texts: FamilyPages.removeTexts(root.member ? (root.member.name ?? null) : null)

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    HeroFlowScreen {
        anchors.fill: parent
        navigation: FlowChrome.pushed(null)
        isWorking: root.state.isRemoving === true
        iconName: "ic_users"
        iconBoxSize: 64
        iconSize: 32
        iconTint: root.errorTint
        headline: root.texts.headline
        headlineFont: DesignKit.font("Figtree-Bold", 32 * root.s)
        description: DesignKit.localized("family.remove.statement",
                                         "They’ll lose access to new shared chats. What they wrote stays in your family’s history, and their personal chats are untouched.")
        descriptionFont: DesignKit.font("Figtree-Medium", 15.5 * root.s)
        descriptionTone: FlowChrome.Secondary
        maxContentWidth: 640
        scrollActions: false
        errorMessage: root.state.errorMessage ?? null
        entry: null
        actions: Column {
            spacing: 12
            FlowAcknowledgment {
                objectName: "removeFamilyMemberAcknowledgment"
                width: parent.width
                label: root.texts.acknowledgment
                isOn: root.state.acknowledged === true
                isDisabled: root.state.isRemoving === true
                tint: root.errorTint
                isDestructive: true
                onChange: value => root.acknowledged(value)
            }
            ProminentButton {
                objectName: "removeFamilyMemberButton"
                width: parent.width
                title: DesignKit.localized("family.remove.confirm", "Remove")
                isLoading: root.state.isRemoving === true
                keepsKeyboard: true
                isDisabled: root.state.canRemove !== true
                isDestructive: true
                isDefault: false
                capsWidth: true
                Accessible.name: root.texts.confirmLabel
                onAction: root.remove()
            }
        }
    }
}
