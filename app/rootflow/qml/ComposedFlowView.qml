import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.SignIn
import Vorla.RootFlow

// The stack of a composed flow sheet (onboarding, sign-in, settings) as the root coordinator
// keeps it: the top of the host's destinations is shown, each destination a fresh screen of its
// own (the onboarding step, the settings step or the login flow's step), under the back or
// close control when the top has one (a settings page draws its own; its back pops). Back on a
// page, the keyboard is on the control that had it as the page was left (PageFocusReturn). A back press asks the coordinator; when it answers that
// cancelling the sign-in needs consent, "Cancel sign in?" asks. A state of another host shows
// nothing. The sheet reads `isDismissalBlocked`.
// Inputs in order: host (a RootStep name); the three view models are made on the first showing
// unless given.
Item {
    id: root
    objectName: "composedFlowView"

    property string host
    property ComposedFlowViewModel navigation: null
    property LoginFlowViewModel account: null
    property PinSetupViewModel accountPin: null

    readonly property bool isDismissalBlocked: stack.isDismissalBlocked

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    Component.onCompleted: {
        if (!root.navigation)
            root.navigation = RootFlowScreens.composedFlowViewModel(root)
        if (!root.account)
            root.account = RootFlowScreens.loginFlowViewModel(root)
        if (!root.accountPin)
            root.accountPin = RootFlowScreens.accountPinViewModel(root)
    }

    ComposedFlowStack {
        id: stack
        navigation: root.navigation
        host: root.host
        pinStep: root.accountPin ? root.accountPin.step : ""
    }

    PageFocusReturn {
        pages: page
        page: stack.topId
        stack: stack.destinations.map(destination => destination.id) // qmllint disable type
    }

    SoftenScrollEdges {
        anchors.fill: parent

        // The back control's row, inset at the top edge.
        Item {
            id: backRow
            objectName: "composedFlowBackRow"
            visible: stack.showsBackButton
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: visible ? backButton.implicitHeight + 32 : 0

            MacBackButton {
                id: backButton
                objectName: "composedFlowBackButton"
                x: 16
                y: 16
                iconName: stack.backIconName
                title: DesignKit.localized(stack.backTitle)
                enabled: !stack.isBackDisabled
                onBack: stack.goBack(root.account)
            }
        }

        // The top destination: one screen per visit, made anew when the top changes.
        Item {
            id: page
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: backRow.bottom
            anchors.bottom: parent.bottom

            // The delegate reads its own visit (Qt 6.4's lint takes the outer ids for unqualified).
            // qmllint disable unqualified
            Repeater {
                model: stack.topId.length > 0 ? [stack.top] : []
                delegate: Item {
                    id: visit
                    objectName: "composedFlowDestination"

                    required property var modelData

                    width: page.width
                    height: page.height

                    Loader {
                        anchors.fill: parent
                        sourceComponent: visit.modelData.screen === "ONBOARDING" ? (visit.modelData.onboardingStep ? onboarding : null)
                                         : visit.modelData.screen === "SETTINGS" ? (visit.modelData.settingsStep ? settings : null)
                                         : visit.modelData.screen === "ACCOUNT" ? (visit.modelData.loginStep ? login : null)
                                         : null
                    }
                    // The story comes back on the page it was left on, as Back (or Escape) returns to it.
                    Component {
                        id: onboarding
                        OnboardingFlowView {
                            step: visit.modelData.onboardingStep
                            storyPage: stack.keptPage(visit.modelData.id)
                            onStoryPageShown: page => stack.keepPage(visit.modelData.id, page)
                        }
                    }
                    // The settings and sign-in screens are read from their files when first shown:
                    // the first window shows the onboarding's.
                    Component {
                        id: settings
                        // A settings page's back control pops to the destination below it.
                        Item {
                            id: settingsPage
                            Component.onCompleted: settingsPage.Environment.named.dismiss = settingsPop

                            Loader {
                                id: settingsScreen
                                anchors.fill: parent
                                Component.onCompleted: settingsScreen.setSource("../Settings/SettingsFlowView.qml",
                                                                                { step: Qt.binding(() => visit.modelData.settingsStep) })
                            }
                        }
                    }
                    Component {
                        id: login
                        Loader {
                            id: loginScreen
                            Component.onCompleted: loginScreen.setSource("../SignIn/LoginFlowView.qml",
                                                                         { step: Qt.binding(() => visit.modelData.loginStep) })
                        }
                    }
                }
            }
            // qmllint enable unqualified
        }
    }

    // What a settings page's pushed back control calls: the coordinator is asked to pop to the
    // destination under the top; while it refuses, the page stays.
    QtObject {
        id: settingsPop
        objectName: "composedFlowSettingsPop"
        // A QStringList reaches script as an array.
        function dismiss() { stack.writePath(stack.path.slice(0, Math.max(0, stack.path.length - 1)), root.account) } // qmllint disable type
    }

    // The cancel confirmation, shown while the sign-in flow asks for it. Cancelling leads back to
    // where the sign-in began (the story, or Settings), from either of which it starts again.
    ErrorAlert {
        id: cancelAlert
        objectName: "cancelSignInAlert"
        title: DesignKit.localized("Cancel sign in?")
        text: root.account && root.account.isShowingDismissConfirmation
              ? DesignKit.localized("You can sign in again at any time.") : null
        buttons: [
            { title: DesignKit.localized("Cancel Sign In"), role: "destructive" },
            { title: DesignKit.localized("Keep Signing In"), role: "cancel" }
        ]
        onAction: index => {
            if (!root.account)
                return
            if (index === 0)
                root.account.backOut()
            else
                root.account.isShowingDismissConfirmation = false
        }
        onDismiss: {
            if (root.account)
                root.account.isShowingDismissConfirmation = false
        }
    }
}
