import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.SignIn

// Light (top) and dark: no recovery without another device, starting over (with the other
// device's note), starting over after a stale sign-in, and the setup error page.
// scripts/render-qml draws it for people.
Grid {
    columns: 4
    width: 4 * 420
    height: 2 * 720

    Environment.theme: AppTheme.theme

    Repeater {
        model: 8
        delegate: Item {
            id: panel
            required property int index
            width: 420
            height: 720
            Environment.colorScheme: index < 4 ? Environment.Light : Environment.Dark
            NoRecoveryScreen {
                anchors.fill: parent
                visible: panel.index % 4 === 0
                page: AccountSetupPages.noRecovery({ hasTrustedDevices: false })
            }
            PersonalResetScreen {
                anchors.fill: parent
                visible: panel.index % 4 === 1
                page: AccountSetupPages.personalReset({ familyMode: "HELD", allowed: true, otherDeviceSignedIn: true,
                                                        acknowledged: true })
            }
            PersonalResetScreen {
                anchors.fill: parent
                visible: panel.index % 4 === 2
                page: AccountSetupPages.personalReset({ familyMode: "NONE", sessionStale: true })
            }
            AccountSetupErrorPage {
                anchors.fill: parent
                visible: panel.index % 4 === 3
                message: "Couldn’t finish account setup. Try again."
            }
        }
    }
}
