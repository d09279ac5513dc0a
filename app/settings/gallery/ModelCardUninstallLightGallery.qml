import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Components
import Vorla.Settings
import Vorla.Settings.Gallery

// The removal alert over its card, in the light scheme: scripts/render-qml draws it for people.
WithScreenBackground {
    width: 460
    height: 420

    Environment.theme: AppTheme.theme
    Environment.colorScheme: Environment.Light
    Environment.reduceMotion: true

    ModelCardSamples { id: samples }

    ModelCard {
        objectName: "uninstallCard"
        x: 20
        y: 20
        width: 420
        viewModel: samples.card("removal")
    }
}
