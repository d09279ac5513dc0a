import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Family

// The three invite screens, light (left three) and dark: the address screen with the host
// e-mailing and an error, the share screen, and the sent screen whose e-mail failed.
// scripts/render-qml draws it for people.
Row {
    width: 6 * 420
    height: 620

    Environment.theme: AppTheme.theme
    Environment.reduceMotion: true

    Component {
        id: emailScreen
        InviteEmailScreen {
            state: ({kind: "enterEmail", emails: true, creating: false, checkingHost: false, error: "invalidEmail"})
            email: "bea@example"
        }
    }
    Component {
        id: shareScreen
        InviteShareScreen {
            email: "bea@example.test"
            link: "https://vorla.example/join#v1.sample"
        }
    }
    Component {
        id: sentScreen
        InviteSentScreen {
            share: ({kind: "share", email: "bea@example.test", link: "https://vorla.example/join#v1.sample",
                     emailStatus: "notSent"})
        }
    }

    Repeater {
        model: 6
        delegate: Item {
            id: tile
            required property int index
            readonly property int screen: index % 3
            objectName: (index < 3 ? "light" : "dark") + ["Email", "Share", "Sent"][tile.screen]
            width: 420
            height: 620
            Environment.colorScheme: index < 3 ? Environment.Light : Environment.Dark

            Loader {
                anchors.fill: parent
                sourceComponent: [emailScreen, shareScreen, sentScreen][tile.screen]
            }
        }
    }
}
