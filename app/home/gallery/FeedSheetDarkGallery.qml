import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Fixtures
import Vorla.Home

// The waiting sheet asked for by the notes, open over the feed in the dark scheme.
WithScreenBackground {
    id: page

    objectName: "darkFeedSheet"
    Environment.colorScheme: Environment.Dark
    Environment.theme: AppTheme.theme
    ControlColors.scheme: Environment.Dark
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
