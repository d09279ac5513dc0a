import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.SignIn

// The code screen after a mailed sign-in or change code. Link mode: the card with the address
// and "Open email", and "Enter code manually". Manual mode: the six digits, which verify when
// complete. The feedback line shows the kept error or "Verified" (then reports it seen), the
// progress of a check, or nothing; the resend button counts down.
// Inputs in order: viewModel, navigation.
Item {
    id: root

    required property EmailVerificationViewModel viewModel
    property modalFlowNavigation navigation: FlowChrome.inherited()
    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property bool manual: root.viewModel.showManualEntry
    readonly property bool hasError: root.viewModel.shownError !== null && root.viewModel.shownError !== undefined

    objectName: "emailVerificationView"
    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    HeroFlowScreen {
        anchors.fill: parent
        navigation: root.navigation
        iconName: root.manual ? null : "ic_mail_check"
        iconBoxSize: 64
        iconSize: 32
        headline: "Check your email"
        headlineFont: DesignKit.font("Figtree-Bold", 32 * root.s)
        description: root.manual ? "We sent a secure link to " + root.viewModel.email
                                 : "Use the secure link we sent to sign in."
        descriptionFont: DesignKit.font("Figtree-Medium", 15.5 * root.s)
        descriptionTone: FlowChrome.Secondary
        maxContentWidth: 640
        scrollActions: false
        entry: root.manual ? FlowChrome.Digits : null
        mainContent: Column {
            spacing: 12

            HandoffCard {
                objectName: "verificationHandoffCard"
                width: parent.width
                opacity: root.manual ? 0 : 1
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }
                label: "Sign-in link sent to"
                value: root.viewModel.email
                action: Component { OpenEmailButton {} }
            }

            ShakeOnError {
                objectName: "verificationShake"
                width: parent.width
                opacity: root.manual ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }
                error: root.viewModel.shownError
                content: OTPDigitInput {
                    objectName: "verificationDigits"
                    code: root.viewModel.code
                    // Leaving with manual entry (a resend answered), it takes no keyboard as it
                    // fades: enabled again, or its code emptied, it took it from "Resend email".
                    isDisabled: root.viewModel.isBusy || !root.manual
                    onCodeEdited: edited => root.viewModel.writeCode(edited)
                    // The shared view model checks the code it holds.
                    onCodeComplete: root.viewModel.verifyCode()
                }
            }

            Item {
                id: line
                objectName: "verificationFeedback"
                readonly property bool showsFeedback: root.viewModel.isVerified || root.hasError
                readonly property bool showsProgress: !line.showsFeedback && root.manual && root.viewModel.isVerifying
                readonly property real lineHeight: line.showsFeedback ? feedback.implicitHeight
                                                   : (line.showsProgress ? progress.height : 0)
                width: parent.width
                height: root.manual ? Math.max(44, line.lineHeight) : line.lineHeight

                // On screen only while there is a result to show; each showing is a new
                // appearance (haptics, the success report).
                CodeEntryFeedback {
                    id: feedback
                    objectName: "verificationFeedbackLine"
                    anchors.centerIn: parent
                    width: parent.width
                    visible: line.showsFeedback
                    isPresented: line.showsFeedback
                    error: root.viewModel.shownError
                    succeeded: root.viewModel.feedbackSucceeded
                    successLabel: DesignKit.localized("Verified")
                    onSuccessShown: root.viewModel.successShown()
                }

                Loader {
                    id: progress
                    objectName: "verificationProgress"
                    anchors.centerIn: parent
                    active: line.showsProgress
                    sourceComponent: Row {
                        id: progressRow
                        readonly property real s: MacTextSize.scale
                        readonly property int scheme: progressRow.Environment.colorScheme
                        spacing: 8
                        CircularProgressView {
                            anchors.verticalCenter: parent.verticalCenter
                            tintColor: DesignColors.asset("primaryTextColor", progressRow.scheme)
                            isCompact: true
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: DesignKit.localized("Verifying…")
                            textFormat: Text.PlainText
                            font: DesignKit.font("Figtree-Bold", 17 * progressRow.s)
                            color: DesignColors.asset("primaryTextColor", progressRow.scheme)
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                }
            }
        }
        actions: Column {
            spacing: 8
            Text {
                objectName: "verificationResent"
                width: parent.width
                visible: root.viewModel.showResendSuccess
                // Told as it shows: it goes again a few seconds later, and nothing else reads it.
                readonly property bool shows: root.viewModel.showResendSuccess
                onShowsChanged: if (shows) MacAnnouncer.announce(text)
                text: DesignKit.localized("Email resent successfully!")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: DesignKit.font("Figtree-Regular", 17 * root.s)
                color: Qt.rgba(20 / 255, 184 / 255, 166 / 255, 1)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            TextButton {
                objectName: "verificationManual"
                width: parent.width
                opacity: root.manual ? 0 : 1
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }
                title: "Enter code manually"
                isDisabled: root.viewModel.isBusy
                font: DesignKit.font("Figtree-SemiBold", 20 * root.s)
                onAction: root.viewModel.enterCodeManually()
            }
            TextButton {
                objectName: "verificationResend"
                width: parent.width
                title: root.viewModel.resendLabel
                // Named once, not by the second: the wait shows, and the button is disabled meanwhile,
                // described by how long it waits (told as the wait begins, not by the second).
                accessibleName: root.viewModel.resendName
                accessibleDescription: root.viewModel.resendWait
                keepsKeyboard: true
                // Shown and told at work ("Loading") once the new code has been asked for longer
                // than a moment; a quick answer shows and tells nothing before itself. A press
                // meanwhile does nothing (the resend under way takes none).
                isLoading: root.viewModel.resendShowsWork
                isDisabled: root.viewModel.isVerifying || root.viewModel.resendSeconds > 0
                font: DesignKit.font("Figtree-SemiBold", 20 * root.s)
                onAction: root.viewModel.resendCode()
            }
        }
    }
}
