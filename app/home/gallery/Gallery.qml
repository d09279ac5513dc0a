import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Fixtures
import Vorla.Home

// The home screens, light and dark: the sample household's greeting in the afternoon and its
// welcome in the morning; the home screen at the note focus step (the
// note's background, its Back button); the chat card up over the feed (its panel, border and
// shadow around a stand-in for the chat).
Row {
    Repeater {
        model: [Environment.Light, Environment.Dark]

        WithScreenBackground {
            id: column

            required property int modelData

            objectName: column.modelData === Environment.Dark ? "darkHome" : "lightHome"
            Environment.colorScheme: column.modelData
            Environment.theme: AppTheme.theme
            ControlColors.scheme: column.modelData
            width: 420
            height: 820

            Column {
                x: 20; y: 20; width: 380; spacing: 24
                GreetingView { objectName: column.modelData === Environment.Dark ? "darkGreeting" : "lightGreeting"; greeting: NoteFixtures.greeting(15, 25, "Ann") }
                GreetingView { welcomes: true; greeting: NoteFixtures.greeting(9, 0, "") }

                // The home screen with a note pushed.
                Item {
                    width: 380
                    height: 200
                    HomeView {
                        anchors.fill: parent
                        feed: ({ stackIdentity: 0, path: ["focus"], step: "focus", isFeedInFront: false,
                                 isShowingFocus: true, isShowingFeed: false, isChatSheetShown: false, noteUpdateFailed: false,
                                 screenAppeared: () => {}, screenDisappeared: () => {} })
                        chat: ({ uiState: { sendFailure: null }, isInputFocused: false })
                        isChatVisible: false
                        ownsCloudSync: false
                    }
                }

                // The chat card up over the feed.
                Item {
                    width: 380
                    height: 360
                    ScreenBackground {}
                    MacChatGrowth {
                        objectName: column.modelData === Environment.Dark ? "darkChatCard" : "lightChatCard"
                        x: 16
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 12
                        width: 348
                        fullHeight: 300
                        phase: "shown"
                        progress: 1
                        backdrop: 1

                        Text {
                            x: 24; y: 24
                            text: ThreadFixtures.drawer[0].name
                            textFormat: Text.PlainText
                            font: DesignKit.font("Figtree-SemiBold", 15)
                            color: DesignColors.asset("primaryTextColor", column.modelData)
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                }
            }
        }
    }
}
