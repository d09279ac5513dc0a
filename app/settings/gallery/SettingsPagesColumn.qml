import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Settings
import Vorla.SignIn
import Vorla.Settings.Gallery

// Every page of the settings sheet side by side, in one colour scheme: the main page, legal, the
// software notices, sign-out, delete account, the address being edited and its confirmation. The pages' objectNames end in the scheme's name.
// Inputs: scheme (Environment.Light or Environment.Dark), suffix.
WithScreenBackground {
    id: root

    property int scheme: Environment.Light
    property string suffix: "Light"

    width: 4 * 430 + 10
    height: 2 * 610 + 10
    Environment.theme: AppTheme.theme
    Environment.colorScheme: root.scheme
    Environment.reduceMotion: true

    SettingsPageSamples { id: samples }

    Grid {
        x: 10
        y: 10
        columns: 4
        spacing: 10

        Item {
            objectName: "mainPage" + root.suffix
            width: 420; height: 600
            SettingsMainView { anchors.fill: parent; viewModel: samples.mainPage() }
        }
        Item {
            objectName: "legalPage" + root.suffix
            width: 420; height: 600
            LegalView { anchors.fill: parent }
        }
        Item {
            objectName: "noticesPage" + root.suffix
            width: 420; height: 600
            ThirdPartySoftwareView { anchors.fill: parent }
        }
        Item {
            objectName: "signOutPage" + root.suffix
            width: 420; height: 600
            SignOutView { anchors.fill: parent; viewModel: samples.signOut() }
        }
        Item {
            objectName: "deleteAccountPage" + root.suffix
            width: 420; height: 600
            DeleteAccountView { anchors.fill: parent; viewModel: samples.deleteAccount() }
        }
        Item {
            objectName: "editEmailPage" + root.suffix
            width: 420; height: 600
            EditEmailView { anchors.fill: parent; viewModel: samples.editEmail() }
        }
        Item {
            objectName: "confirmationPage" + root.suffix
            width: 420; height: 600
            EmailChangeConfirmationView {
                anchors.fill: parent
                viewModel: samples.confirmation()
            }
        }
    }
}
