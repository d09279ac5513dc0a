import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.SignIn

// The preferred name, light (left pair) and dark: the sign-up step and the settings page.
// scripts/render-qml draws it for people.
Row {
    width: 4 * 420
    height: 620

    Environment.theme: AppTheme.theme

    Repeater {
        model: 4
        delegate: Item {
            required property int index
            width: 420
            height: 620
            Environment.colorScheme: index < 2 ? Environment.Light : Environment.Dark
            PreferredNameContent {
                anchors.fill: parent
                isSignup: parent.index % 2 === 0
                name: parent.index % 2 === 0 ? "" : "Ada"
            }
        }
    }
}
