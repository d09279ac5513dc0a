import QtQuick
import PlatformUI
import Vorla.Home

// The home screen's greeting, light and dark.
Row {
    Repeater {
        model: [false, true]
        Rectangle {
            width: 420; height: 200
            Environment.colorScheme: modelData ? Environment.Dark : Environment.Light
            color: modelData ? "#1c1c1e" : "#ffffff"
            Column {
                x: 20; y: 20; width: 380; spacing: 24
                GreetingView { greeting: ({ period: "AFTERNOON", name: "Ann", atMillis: 1767645900000, showsTime: true }) }
                GreetingView { welcomes: true; greeting: ({ period: "MORNING", name: undefined, atMillis: 1767645900000, showsTime: false }) }
            }
        }
    }
}
