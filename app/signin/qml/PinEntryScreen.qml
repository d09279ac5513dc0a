import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Mascot
import Vorla.SignIn

// The unlock page of a returning user on a new device, drawn from `page` (the PIN entry's page,
// AccountSetupPages): the six digits with the wrong-PIN line and the status line under them;
// while recovering the mascot and the four steps instead; a lock icon and no digits while
// locked or unavailable. Starting over is the prominent action where it leads, else "Try
// again" and "Forgot your PIN? Start over" as the state offers them. The digits are dropped
// when a complete PIN is submitted, when the app goes to the background and when the page goes.
// A reader is told the check as it starts and the page without digits (locked, can't be
// checked, unlocking) as it comes and each time "Try again" ends on it (PinEntryAnnouncer);
// the digits' field tells no count from a complete PIN until a digit is typed or the digits
// leave the page (they are empty because the PIN was handed on, not emptied: a wrong PIN is
// heard as its line, never followed by "0 of 6 digits entered").
// Inputs in order: page, onSubmit (the signal `submit`), onRefresh (`refresh`), onStartOver
// (`startOver`).
Item {
    id: root
    objectName: "pinEntryScreen"

    property var page: ({})
    signal submit(string pin)
    signal refresh()
    signal startOver()

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property int scenePhase: Environment.scenePhase
    readonly property alias code: digits.code

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    // The digits live and go with the page.
    onScenePhaseChanged: digits.scenePhaseChanged(root.scenePhase)
    onPageChanged: digits.pageChanged(root.page.showsCodeInput === true)

    PinEntryCode {
        id: digits
        onSubmitted: pin => root.submit(pin)
    }

    PinEntryAnnouncer {
        objectName: "pinEntryAnnouncer"
        page: root.page
    }

    AccountSetupPage {
        anchors.fill: parent
        icon: root.page.iconName
        headline: root.page.headline || ""
        description: root.page.description || ""
        errorMessage: null
        entry: root.page.showsCodeInput ? FlowChrome.Digits : null

        mainContent: Item {
            width: parent ? parent.width : 0
            implicitHeight: root.page.isRecovering ? recovering.implicitHeight
                            : (root.page.showsCodeInput ? codeColumn.implicitHeight : 0)

            Column {
                id: recovering
                objectName: "pinEntryRecovering"
                width: parent.width
                spacing: 14
                visible: root.page.isRecovering === true

                Item {
                    width: parent.width
                    height: scene.height
                    Item {
                        width: parent.width
                        height: root.height
                        QuibScene {
                            id: scene
                            objectName: "pinEntryScene"
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: "unlocking_chats"
                            stage: root.page.sceneStage || ""
                            heightShare: 0.3
                        }
                    }
                }
                Item {
                    width: parent.width
                    height: steps.implicitHeight
                    SetupStepList {
                        id: steps
                        objectName: "pinEntrySteps"
                        x: 14
                        width: parent.width - 28
                        steps: root.page.steps
                    }
                }
            }

            Column {
                id: codeColumn
                objectName: "pinEntryCodeColumn"
                width: parent.width
                spacing: 12
                visible: root.page.showsCodeInput === true

                ShakeOnError {
                    objectName: "pinEntryShake"
                    width: parent.width
                    error: root.page.incorrectMessage
                    content: PINDigitInput {
                        objectName: "pinEntryDigits"
                        code: digits.code
                        label: "Enter your PIN"
                        isDisabled: root.page.codeDisabled === true
                        hasCompletionHandler: true
                        describesCount: !digits.isHandedOn && root.page.isSubmitting !== true
                        onCodeEdited: edited => digits.edit(edited)
                        onCodeComplete: pin => digits.complete(pin)
                    }
                }
                CodeEntryFeedback {
                    objectName: "pinEntryFeedback"
                    width: parent.width
                    error: root.page.incorrectMessage
                    succeeded: false
                    successLabel: DesignKit.localized("Verified")
                }
                Text {
                    objectName: "pinEntryStatus"
                    width: parent.width
                    visible: root.page.statusLine !== null && root.page.statusLine !== undefined
                    text: visible ? String(root.page.statusLine) : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    // Centred under the centred digits and error line.
                    horizontalAlignment: Text.AlignHCenter
                    font: DesignKit.font("Figtree-Regular", 13 * root.s)
                    color: DesignColors.asset("secondaryTextColor", root.scheme)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        actions: Column {
            spacing: 12

            ProminentButton {
                objectName: "pinEntryStartOver"
                width: parent.width
                visible: root.page.startOverLeads === true
                title: root.page.startOverTitle || ""
                isDisabled: root.page.isSubmitting === true
                capsWidth: true
                onAction: root.startOver()
            }
            TextButton {
                objectName: "pinEntryTryAgainText"
                width: parent.width
                visible: root.page.startOverLeads === true
                title: "Try again"
                keepsKeyboard: true
                isDisabled: root.page.isSubmitting === true
                font: DesignKit.font("Figtree-SemiBold", 20 * root.s)
                onAction: root.refresh()
            }
            ProminentButton {
                objectName: "pinEntryTryAgain"
                width: parent.width
                visible: root.page.showsTryAgain === true
                title: "Try again"
                isLoading: root.page.isSubmitting === true
                keepsKeyboard: true
                isDefault: root.page.showsTryAgain === true
                capsWidth: true
                onAction: root.refresh()
            }
            TextButton {
                objectName: "pinEntryForgot"
                width: parent.width
                visible: root.page.showsForgot === true
                title: root.page.forgotTitle || ""
                font: DesignKit.font("Figtree-SemiBold", 20 * root.s)
                onAction: root.startOver()
            }
        }
    }
}
