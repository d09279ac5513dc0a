import QtQuick
import PlatformUI
import Vorla.DesignKit

// The composer's text input under the application theme, light and dark side by side: a field
// with a logo mention and an icon mention, the placeholder, the tool mention list with a
// highlight and a sent message's mention text. scripts/render-qml draws it for people
// (VORLA_RENDERER=app/composer/composer-render-qml). A connector logo shows when the logo
// store has it, from its disk cache or the network; otherwise the mention stays bold text.
Row {
    width: 800
    height: 760

    Environment.theme: AppTheme.theme

    TextInputColumn { scheme: Environment.Light; height: parent.height }
    TextInputColumn { scheme: Environment.Dark; height: parent.height }
}
