import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.SignIn
import Vorla.SignIn.Samples

// The code screen in link mode with "Open email" pressed on a desktop whose default mail app
// is set: the chooser offers the web site and "Default mail app". One scheme per window (the
// chooser is centred in its window).
WithScreenBackground {
    id: root

    property int scheme: Environment.Light
    readonly property SampleMailDesktop desktop: SampleMailDesktop {}

    width: 480
    height: 720
    Environment.theme: AppTheme.theme
    Environment.reduceMotion: true
    Environment.colorScheme: root.scheme

    SampleEmailVerification {
        id: sample
        sampleEmail: "ada@example.com"
    }

    // Made once the sample desktop is in place: the button reads the desktop when made.
    Loader {
        id: screen
        anchors.fill: parent
        active: root.desktop !== null
        sourceComponent: EmailVerificationView { viewModel: sample }
    }

    Timer {
        interval: 200
        running: screen.status === Loader.Ready
        onTriggered: FlowChrome.findItem(screen.item, "openEmailProminent").action()
    }
}
