import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Fixtures
import Vorla.Home

// The empty home, light and dark: the example card still on the typed message (the blue
// "Dentist" sticky and its caption), the headline, the explanation and the offer to connect mail
// and calendar; under it the thread bar's chips for the sample household's first two chats, a
// reply being written and one ready.
Row {
    Environment.reduceMotion: true

    Repeater {
        model: [Environment.Light, Environment.Dark]

        WithScreenBackground {
            id: column

            required property int modelData
            readonly property string scheme: column.modelData === Environment.Dark ? "dark" : "light"

            objectName: column.scheme + "EmptyHomePage"
            Environment.colorScheme: column.modelData
            Environment.theme: AppTheme.theme
            ControlColors.scheme: column.modelData
            width: 680
            height: 860

            Column {
                x: 20
                y: 20
                width: 640
                spacing: 32

                FeedEmptyState {
                    objectName: column.scheme + "EmptyHome"
                    width: parent.width
                    offersMailAndCalendar: true
                    onConnect: {}
                }

                ThreadStatusStack {
                    objectName: column.scheme + "ThreadBar"
                    width: parent.width
                    statuses: [ThreadFixtures.bar(ThreadFixtures.drawer[0].id, ThreadFixtures.drawer[0].name, true),
                               ThreadFixtures.bar(ThreadFixtures.drawer[1].id, ThreadFixtures.drawer[1].name, false)]
                    open: conversationId => {}
                }
            }
        }
    }
}
