import QtQuick
import PlatformUI
import Vorla.DesignKit

// The setup-step card, light and dark: done, running, waiting and failed steps, and an empty
// card. scripts/render-qml draws it for people.
Row {
    width: 2 * 380
    height: 360

    Environment.theme: AppTheme.theme
    Environment.reduceMotion: true

    Repeater {
        model: 2
        delegate: Rectangle {
            required property int index
            width: 380
            height: 360
            Environment.colorScheme: index === 0 ? Environment.Light : Environment.Dark
            color: DesignColors.asset("backgroundColor", Environment.colorScheme)
            Column {
                x: 20
                y: 20
                width: parent.width - 40
                spacing: 20
                SetupStepList {
                    width: parent.width
                    steps: [
                        { title: "PIN accepted", detail: null, state: "DONE" },
                        { title: "Unlocking your keys on this device", detail: null, state: "ACTIVE" },
                        { title: "Loading your chats", detail: null, state: "WAITING" },
                        { title: "Connecting to your family’s host", detail: "The host didn’t answer.", state: "FAILED" }
                    ]
                }
                SetupStepList {
                    width: parent.width
                    steps: []
                }
            }
        }
    }
}
