import QtQuick
import Vorla.Onboarding
import Vorla.Family
import Vorla.RootFlow

// One step of the onboarding flow: the story at WELCOME (its "Get started" asks the root
// coordinator to start the new account), the terms at LEGAL_ACKNOWLEDGMENT (both ticks cleared),
// the family step at FAMILY (its own view model ends the step), nothing at DISMISS or
// any other step. Each step's screen is its own: a change of step discards the screen shown and
// all of its state, and the next starts anew.
// Inputs in order: step (an OnboardingFlowStep name).
Item {
    id: root
    objectName: "onboardingFlowView"

    property string step: "WELCOME"

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    Loader {
        id: screen
        objectName: "onboardingFlowScreen"
        anchors.fill: parent
        sourceComponent: root.step === "WELCOME" ? story
                         : root.step === "LEGAL_ACKNOWLEDGMENT" ? terms
                         : root.step === "FAMILY" ? family : null
    }

    Component {
        id: story
        OnboardingStoryView {
            onGetStarted: RootFlowScreens.startOnboardingAccount()
        }
    }
    Component {
        id: terms
        LegalAcknowledgmentView {
            legalAcknowledged: false
            adultConfirmed: false
        }
    }
    Component {
        id: family
        FamilyStepView {}
    }
}
