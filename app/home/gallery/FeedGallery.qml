import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Fixtures
import Vorla.Home

// The home feed of the sample household, light and dark: the greeting, the waiting pill, the
// sections of the home document with their headings and notes, the archive opened.
// (The waiting sheet covers its window: FeedSheetLightGallery.qml, FeedSheetDarkGallery.qml.)
Row {
    spacing: 0

    Repeater {
        model: [Environment.Light, Environment.Dark]

        Row {
            id: scheme

            required property int modelData
            readonly property string name: scheme.modelData === Environment.Dark ? "dark" : "light"

            Repeater {
                model: ["feed"]

                WithScreenBackground {
                    id: page

                    required property string modelData

                    objectName: scheme.name + "Feed_" + page.modelData
                    Environment.colorScheme: scheme.modelData
                    Environment.theme: AppTheme.theme
                    ControlColors.scheme: scheme.modelData
                    width: 760
                    height: 900

                    FixtureFeed {
                        id: sample
                        sample: page.modelData
                        chatInPanel: true
                    }

                    FeedView {
                        id: view
                        anchors.fill: parent
                        viewModel: sample.feed
                        chatViewModel: ({ uiState: { threadsNeedAttention: true }, isInputFocused: false })
                        showsMenuButton: true
                        ownsCloudSync: false
                        Component.onCompleted: view.feedState.isArchiveOpen = true
                    }
                }
            }
        }
    }
}
