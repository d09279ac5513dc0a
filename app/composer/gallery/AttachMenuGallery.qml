import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Composer

// The input bar with its attach menu open ("Photos…", "Files…"), light and dark, for people
// to look at (VORLA_RENDERER=app/composer/composer-render-qml, VORLA_RENDER_SETTLE_MS=1500).
Row {
    width: 1120
    height: 260

    Environment.theme: AppTheme.theme

    Repeater {
        model: [Environment.Light, Environment.Dark]

        delegate: WithScreenBackground {
            id: side

            required property int modelData

            Environment.colorScheme: side.modelData
            width: 560
            height: 260

            ChatInputBar {
                id: bar
                x: 20
                y: 20
                width: 520
                placeholder: "Ask anything"
            }

            Timer {
                interval: 200
                running: true
                onTriggered: bar.attachMenu.showMenu()
            }
        }
    }
}
