import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.SignIn

// The PIN setup page of the current step, drawn from `page` (AccountSetupPages.pinSetup): a
// spinner at IDLE; the intro with its tick and "Continue"; the digits with the refused entry
// under them at CREATE and CONFIRM; the save's two steps and "PIN saved" (reported once seen
// for 0.9 s) at SAVING; "Done" at DONE. Every arrival at DONE plays the success haptic once;
// every arrival at CONFIRM announces its headline and description (the digits keep the keyboard).
// It holds no state: the digits are the screen's.
// Inputs in order: page, navigation, code (codeEdited out), onAcknowledged (the signal
// `acknowledged`), onContinue (`continueTapped`), onPinComplete (`pinComplete`), onSavedShown
// (`savedShown`), onDone (`done`).
Item {
    id: root
    objectName: "pinSetupContent"

    property var page: ({})
    property modalFlowNavigation navigation: FlowChrome.inherited()
    property string code
    signal codeEdited(string code)
    signal acknowledged(bool value)
    signal continueTapped()
    signal pinComplete(string pin)
    signal savedShown()
    signal done()

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property string step: root.page.step || "IDLE"

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    onStepChanged: {
        if (root.step === "DONE")
            Haptics.notify(Haptics.Success)
        // The page asks again in place, the keyboard staying in the digits: heard as it changes.
        if (root.step === "CONFIRM")
            MacAnnouncer.announce(DesignKit.sentences([root.page.headline, root.page.description]))
    }

    WithScreenBackground {
        objectName: "pinSetupLoading"
        visible: root.page.isLoading === true
        LoadingView {
            anchors.centerIn: parent
        }
    }

    HeroFlowScreen {
        objectName: "pinSetupHero"
        anchors.fill: parent
        visible: root.page.isLoading !== true
        navigation: root.navigation
        iconName: root.page.iconName
        iconBoxSize: 64
        iconSize: 32
        iconTint: DesignColors.asset("accent", root.scheme)
        headline: root.page.headline || ""
        headlineFont: DesignKit.font("Figtree-Bold", 32 * root.s)
        description: root.page.description || ""
        descriptionFont: DesignKit.font("Figtree-Medium", 15.5 * root.s)
        descriptionTone: FlowChrome.Secondary
        maxContentWidth: 640
        scrollActions: false
        errorMessage: root.page.errorMessage
        entry: root.page.showsDigits === true ? FlowChrome.Digits : null

        mainContent: Item {
            width: parent ? parent.width : 0
            implicitHeight: root.page.showsDigits === true ? digitColumn.implicitHeight
                            : (root.step === "SAVING" ? saveColumn.implicitHeight : 0)

            Column {
                id: digitColumn
                objectName: "pinSetupDigitColumn"
                width: parent.width
                spacing: 12
                visible: root.page.showsDigits === true

                ShakeOnError {
                    objectName: "pinSetupShake"
                    width: parent.width
                    error: root.page.entryErrorText
                    content: PINDigitInput {
                        objectName: "pinSetupDigits"
                        code: root.code
                        label: root.page.digitsLabel || ""
                        hasCompletionHandler: true
                        onCodeEdited: edited => root.codeEdited(edited)
                        onCodeComplete: pin => root.pinComplete(pin)
                    }
                }
                CodeEntryFeedback {
                    objectName: "pinSetupFeedback"
                    width: parent.width
                    isPresented: root.page.showsDigits === true
                    error: root.page.entryErrorText
                    succeeded: false
                    successLabel: DesignKit.localized("Verified")
                }
            }

            Column {
                id: saveColumn
                objectName: "pinSetupSaveColumn"
                x: 14
                width: parent.width - 28
                spacing: 12
                visible: root.step === "SAVING"

                SetupStepList {
                    objectName: "pinSetupSaveSteps"
                    width: parent.width
                    steps: root.page.saveSteps || []
                }
                CodeEntryFeedback {
                    objectName: "pinSetupSaved"
                    width: parent.width
                    isPresented: root.step === "SAVING"
                    error: null
                    succeeded: root.page.saved === true
                    successLabel: "PIN saved"
                    onSuccessShown: root.savedShown()
                }
            }
        }

        actions: Column {
            spacing: 12

            FlowAcknowledgment {
                objectName: "pinSetupAcknowledgment"
                width: parent.width
                visible: root.step === "INTRO"
                label: "I understand that Vorla can\u2019t recover my PIN."
                isOn: root.page.acknowledged === true
                tint: DesignColors.asset("accent", root.scheme)
                onChange: value => root.acknowledged(value)
            }
            ProminentButton {
                objectName: "pinSetupContinue"
                width: parent.width
                visible: root.step === "INTRO"
                title: "Continue"
                isDisabled: root.page.continueDisabled === true
                isDefault: root.step === "INTRO"
                capsWidth: true
                onAction: root.continueTapped()
            }
            ProminentButton {
                objectName: "pinSetupDone"
                width: parent.width
                visible: root.step === "DONE"
                title: "Done"
                isDefault: root.step === "DONE"
                capsWidth: true
                onAction: root.done()
            }
        }
    }
}
