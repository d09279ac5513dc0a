import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.RootFlow

// The legal re-acceptance screen: one hero screen ("Terms and Privacy updated") whose content is
// the legal documents card and whose actions are the two ticks and Continue, enabled only with
// both ticked and never the default button. A document row opens its address with the
// environment's open-URL action when it parses, ticked or not; Continue is one `accept` of the
// coordinator and keeps the ticks. The screen never closes itself: the flow ends when the
// coordinator moves on. Plain English texts, at the text scale.
// Inputs: coordinator (over the legal update flow coordinator of a new accessor unless set),
// the environment's open-URL action.
Item {
    id: root
    objectName: "legalUpdateView"

    property bool legalAcknowledged: false
    property bool adultConfirmed: false
    property LegalUpdateCoordinator coordinator: LegalUpdateCoordinator {}
    readonly property LegalUpdateDocuments documents: documents

    width: parent ? parent.width : 640
    height: parent ? parent.height : 760

    LegalUpdateDocuments {
        id: documents
    }

    HeroFlowScreen {
        objectName: "legalUpdateHero"
        anchors.fill: parent
        navigation: FlowChrome.inherited()
        iconName: null
        iconBoxSize: 64
        iconSize: 32
        iconTint: DesignColors.asset("accent", Environment.colorScheme)
        headline: "Terms and Privacy updated"
        headlineFont: DesignKit.font("Figtree-Bold", 32 * MacTextSize.scale)
        description: "Review the current Terms of Service and Privacy Policy before continuing to use Vorla."
        descriptionFont: DesignKit.font("Figtree-Medium", 15.5 * MacTextSize.scale)
        descriptionTone: FlowChrome.Secondary
        maxContentWidth: 640
        scrollActions: false
        errorMessage: null
        entry: null

        mainContent: LegalDocumentsCard {
            onOpenPrivacy: documents.openPrivacyPolicy(root)
            onOpenTerms: documents.openTerms(root)
        }

        actions: Column {
            spacing: 12

            FlowAcknowledgment {
                objectName: "legalUpdateAgreement"
                label: "I agree to the Terms of Service and acknowledge the Privacy Policy."
                isOn: root.legalAcknowledged
                isDisabled: false
                tint: DesignColors.asset("accent", Environment.colorScheme)
                isDestructive: false
                onChange: value => root.legalAcknowledged = value
            }

            FlowAcknowledgment {
                objectName: "legalUpdateAge"
                label: "I\u2019m 18 or older."
                isOn: root.adultConfirmed
                isDisabled: false
                tint: DesignColors.asset("accent", Environment.colorScheme)
                isDestructive: false
                onChange: value => root.adultConfirmed = value
            }

            ProminentButton {
                objectName: "legalUpdateContinue"
                title: "Continue"
                isLoading: false
                isDisabled: !(root.legalAcknowledged && root.adultConfirmed)
                isDestructive: false
                isDefault: false
                capsWidth: true
                onAction: {
                    if (root.legalAcknowledged && root.adultConfirmed && root.coordinator)
                        root.coordinator.accept()
                }
            }
        }
    }
}
