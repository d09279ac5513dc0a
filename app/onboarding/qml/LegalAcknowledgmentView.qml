import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Onboarding

// The terms step of onboarding: one hero screen ("Terms & Privacy") whose content is the legal
// documents card and whose actions are the two ticks and Continue (the default button),
// enabled only with both ticked. A document row opens its address with the environment's
// open-URL action when it parses; Continue is one call of the onboarding coordinator and keeps
// the ticks.
Item {
    id: root
    objectName: "legalAcknowledgmentView"

    property bool legalAcknowledged: false
    property bool adultConfirmed: false

    width: parent ? parent.width : 640
    height: parent ? parent.height : 760

    LegalAcknowledgment {
        id: legal
    }

    HeroFlowScreen {
        objectName: "legalHero"
        navigation: FlowChrome.inherited()
        iconName: null
        iconBoxSize: 64
        iconSize: 32
        iconTint: DesignColors.asset("accent", Environment.colorScheme)
        headline: DesignKit.localized("Terms & Privacy")
        headlineFont: DesignKit.font("Figtree-Bold", 32 * MacTextSize.scale)
        description: DesignKit.localized("Review the Terms of Service and Privacy Policy before continuing.")
        descriptionFont: DesignKit.font("Figtree-Medium", 15.5 * MacTextSize.scale)
        descriptionTone: FlowChrome.Secondary
        maxContentWidth: 640
        scrollActions: false
        errorMessage: null
        entry: null

        mainContent: LegalDocumentsCard {
            onOpenPrivacy: legal.openPrivacyPolicy(root)
            onOpenTerms: legal.openTerms(root)
        }

        actions: Column {
            spacing: 12

            FlowAcknowledgment {
                objectName: "legalAgreement"
                label: DesignKit.localized("I agree to the Terms of Service and acknowledge the Privacy Policy.")
                isOn: root.legalAcknowledged
                tint: DesignColors.asset("accent", Environment.colorScheme)
                onChange: value => root.legalAcknowledged = value
            }

            FlowAcknowledgment {
                objectName: "legalAge"
                label: DesignKit.localized("I\u2019m 18 or older.")
                isOn: root.adultConfirmed
                tint: DesignColors.asset("accent", Environment.colorScheme)
                onChange: value => root.adultConfirmed = value
            }

            ProminentButton {
                objectName: "legalContinue"
                title: DesignKit.localized("Continue")
                isDisabled: !(root.legalAcknowledged && root.adultConfirmed)
                isDefault: true
                capsWidth: true
                onAction: legal.continueWith(root.legalAcknowledged, root.adultConfirmed)
            }
        }
    }
}
