import QtQuick
import PlatformUI
import Vorla.DesignKit

// The chat input bar under the application theme, light and dark side by side: idle, with two
// tiles, responding, in a family chat and with the chain blocking the send. scripts/render-qml
// draws it for people (VORLA_RENDERER=app/composer/composer-render-qml).
Row {
    width: 1120
    height: 900

    Environment.theme: AppTheme.theme

    InputBarColumn { scheme: Environment.Light; height: parent.height }
    InputBarColumn { scheme: Environment.Dark; height: parent.height }
}
