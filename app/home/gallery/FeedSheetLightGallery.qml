import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Fixtures
import Vorla.Home

// The waiting sheet asked for by the notes, open over the feed in the light scheme.
WithScreenBackground {
    id: page

    objectName: "lightFeedSheet"
    Environment.colorScheme: Environment.Light
    Environment.theme: AppTheme.theme
    ControlColors.scheme: Environment.Light
    width: 760
    height: 900

    FixtureFeed {
        id: sample
        sample: "sheet"
        chatInPanel: true
    }

    FeedView {
        anchors.fill: parent
        viewModel: sample.feed
        chatViewModel: ({ uiState: { threadsNeedAttention: false }, isInputFocused: false })
        ownsCloudSync: false
    }
}
