import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.SignIn

// The PIN setup, light (top) and dark: the intro, a refused PIN, saving, done.
// scripts/render-qml draws it for people.
Grid {
    id: gallery
    columns: 4
    width: 4 * 420
    height: 2 * 720

    Environment.theme: AppTheme.theme
    Environment.reduceMotion: true

    readonly property var states: [
        { step: "INTRO", mode: "NEW_ACCOUNT", acknowledged: true },
        { step: "CREATE", mode: "NEW_ACCOUNT", entryError: "NOT_ALLOWED" },
        { step: "SAVING", mode: "NEW_ACCOUNT", saveStage: "SAVING" },
        { step: "DONE", mode: "CHANGE" }
    ]

    Repeater {
        model: 8
        delegate: Item {
            required property int index
            width: 420
            height: 720
            Environment.colorScheme: index < 4 ? Environment.Light : Environment.Dark
            PinSetupContent {
                anchors.fill: parent
                page: AccountSetupPages.pinSetup(gallery.states[parent.index % 4])
                code: parent.index % 4 === 1 ? "111" : ""
            }
        }
    }
}
