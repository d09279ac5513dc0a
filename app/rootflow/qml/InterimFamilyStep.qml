import QtQuick
import Vorla.Shell
import Vorla.DesignKit

// The family step of onboarding, for now: a page with one "Continue" that leaves onboarding.
// The family itself is set up later, from the chat's host card.
// Inputs in order: onContinued (the signal `continued`).
Item {
    id: root
    objectName: "interimFamilyStep"

    signal continued()

    width: parent ? parent.width : 640
    height: parent ? parent.height : 760

    HeroFlowScreen {
        objectName: "familyHero"
        anchors.fill: parent
        navigation: FlowChrome.inherited()
        iconName: "ic_shield_check"
        headline: DesignKit.localized("Your family")
        headlineFont: DesignKit.font("Figtree-Bold", 32 * MacTextSize.scale)
        description: DesignKit.localized("You can set up your family from the chat.")
        descriptionFont: DesignKit.font("Figtree-Medium", 15.5 * MacTextSize.scale)
        actions: ProminentButton {
            objectName: "familyContinueButton"
            title: DesignKit.localized("Continue")
            isDefault: true
            capsWidth: true
            onAction: root.continued()
        }
    }
}
