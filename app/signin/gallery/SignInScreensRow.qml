import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.SignIn
import Vorla.SignIn.Samples

// One row of the sign-in gallery in one colour scheme: the e-mail entry, the code screen in
// link mode and in manual mode with an error.
Row {
    id: root

    property int scheme: Environment.Light

    Environment.colorScheme: root.scheme

    SampleEmailAuth {
        id: emailSample
        email: "ada@example.com"
    }
    SampleEmailVerification {
        id: linkSample
        sampleEmail: "ada@example.com"
        sampleResendSeconds: 42
    }
    SampleEmailVerification {
        id: manualSample
        sampleEmail: "ada@example.com"
        sampleManual: true
        sampleError: "That code couldn't be verified."
    }

    WithScreenBackground {
        width: 480
        height: 720
        EmailAuthView { viewModel: emailSample.viewModel }
    }
    WithScreenBackground {
        width: 480
        height: 720
        EmailVerificationView { viewModel: linkSample }
    }
    WithScreenBackground {
        width: 480
        height: 720
        EmailVerificationView { viewModel: manualSample }
    }
}
