import QtQuick
import Vorla.Onboarding
import Vorla.RootFlow

// One step of the onboarding flow: the story at WELCOME (its "Get started" asks the root
// coordinator to start the new account), the terms at LEGAL_ACKNOWLEDGMENT (both ticks cleared),
// the family step at FAMILY (its own view model ends the step), nothing at DISMISS or
// any other step. Each step's screen is its own: a change of step discards the screen shown and
// all of its state, and the next starts anew.
// The story starts on `storyPage` (the page it was left on, when its step is shown again) and
// tells each page it shows through `storyPageShown`.
// Inputs in order: step (an OnboardingFlowStep name), storyPage.
Item {
    id: root
    objectName: "onboardingFlowView"

    property string step: "WELCOME"
    property int storyPage: 0
    signal storyPageShown(int page)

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

    // The story's component reads this view's id (Qt 6.4's lint takes it for unqualified).
    // qmllint disable unqualified
    Component {
        id: story
        OnboardingStoryView {
            id: storyView
            resumePage: root.storyPage
            onGetStarted: RootFlowScreens.startOnboardingAccount()
            onPageChanged: root.storyPageShown(storyView.page)
        }
    }
    // qmllint enable unqualified
    // The later steps' screens are read from their files when first shown: the first window
    // shows the story.
    Component {
        id: terms
        Loader {
            id: termsScreen
            Component.onCompleted: termsScreen.setSource("../Onboarding/LegalAcknowledgmentView.qml",
                                                         { legalAcknowledged: false, adultConfirmed: false })
        }
    }
    Component {
        id: family
        Loader {
            id: familyScreen
            Component.onCompleted: familyScreen.setSource("../Family/FamilyStepView.qml")
        }
    }
}
