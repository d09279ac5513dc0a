import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.SignIn

// The PIN entry, light (top) and dark: ready, a wrong PIN, no host, recovering.
// scripts/render-qml draws it for people.
Grid {
    id: gallery
    columns: 4
    width: 4 * 420
    height: 2 * 720

    Environment.theme: AppTheme.theme
    Environment.reduceMotion: true

    readonly property var states: [
        { entry: "Ready", attemptsRemaining: 25 },
        { entry: "Incorrect", attemptsRemaining: 1 },
        { entry: "Unavailable", reason: "NO_HOST" },
        { entry: "Recovering", recoveryStage: "LOADING" }
    ]

    Repeater {
        model: 8
        delegate: Item {
            required property int index
            width: 420
            height: 720
            Environment.colorScheme: index < 4 ? Environment.Light : Environment.Dark
            PinEntryScreen {
                anchors.fill: parent
                page: AccountSetupPages.pinEntry(gallery.states[parent.index % 4])
            }
        }
    }
}
