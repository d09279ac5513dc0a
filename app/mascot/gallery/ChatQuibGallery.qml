import QtQuick
import PlatformUI
import Vorla.Mascot

// Quib in the chat, light and dark: resting at the dock, and acting at a reply's live row.
Row {
    component Scene: Rectangle {
        id: scene
        property bool dark: false
        property bool responding: false
        width: 360; height: 420
        Environment.colorScheme: dark ? Environment.Dark : Environment.Light
        color: dark ? "#1c1c1e" : "#ffffff"

        ChatQuibJourney { id: journey }
        Component.onCompleted: {
            Environment.named.chatQuibJourney = journey
            Environment.named.chatQuibActivity = responding
                ? { messageID: "m", id: "t", action: "search", title: "Exploring\u2026", isTransient: false }
                : undefined
        }

        Rectangle {
            x: 96; y: 24; width: 240; height: 96; radius: 12
            color: scene.dark ? "#2c2c2e" : "#eeeeee"
            Text {
                anchors.fill: parent; anchors.margins: 12
                text: scene.responding ? "Exploring\u2026" : "Here are three trains to Bern this evening."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: scene.dark ? "#ffffff" : "#1c1c1e"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        ChatQuibLanding { x: 12; y: 36; anchorID: "m:live" }
        Rectangle {
            x: 0; y: parent.height - 64; width: parent.width; height: 64
            color: scene.dark ? "#242426" : "#f4f4f6"
            ChatQuibDock { anchors.right: parent.right; anchors.rightMargin: 12; anchors.verticalCenter: parent.verticalCenter; height: 61.2 }
        }
        ChatQuibOverlay { anchors.fill: parent; responding: scene.responding }
    }

    Scene { dark: false }
    Scene { dark: false; responding: true }
    Scene { dark: true }
    Scene { dark: true; responding: true }
}
