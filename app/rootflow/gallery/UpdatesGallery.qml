import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.RootFlow

// The legal update (light with nothing ticked, dark with the agreement ticked) and the forced
// update with its download note (the app's updater knows no update and cannot check), light and
// dark: scripts/render-qml draws them for people.
Grid {
    columns: 2
    width: 2 * 560
    height: 2 * 760

    Environment.theme: AppTheme.theme

    LegalUpdateView {
        objectName: "legalUpdateLight"
        width: 560
        height: 760
        Environment.colorScheme: Environment.Light
    }
    LegalUpdateView {
        objectName: "legalUpdateDark"
        width: 560
        height: 760
        Environment.colorScheme: Environment.Dark
        legalAcknowledged: true
    }
    AppUpdateView {
        objectName: "appUpdateLight"
        width: 560
        height: 760
        Environment.colorScheme: Environment.Light
    }
    AppUpdateView {
        objectName: "appUpdateDark"
        width: 560
        height: 760
        Environment.colorScheme: Environment.Dark
    }
}
