import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Fixtures
import Vorla.Home

// One note change confirmation over the note screen, in one colour scheme, for the alert
// galleries: the alert covers the whole window, so each confirmation and scheme is a picture
// of its own. `change` is "moveToFamily" (a note whose two chats can move with it) or "letGo".
WithScreenBackground {
    id: page

    required property int scheme
    required property string change
    readonly property string schemeName: page.scheme === Environment.Dark ? "dark" : "light"
    // An alert opens only in a window: the change is asked for once the page is in one.
    readonly property bool isInWindow: page.Window.window !== null

    objectName: page.schemeName + "NoteAlert"
    Environment.colorScheme: page.scheme
    Environment.theme: AppTheme.theme
    ControlColors.scheme: page.scheme
    width: 520
    height: 900

    FixtureFeed {
        id: sample
        sample: page.change === "moveToFamily" ? "moving" : "chats"
    }
    ScreenBackground {}
    NoteFocusView {
        id: screen
        anchors.fill: parent
        viewModel: sample.feed
        chatViewModel: null
    }

    onIsInWindowChanged: if (page.isInWindow) screen.focusState.confirm(page.change)
    Component.onCompleted: if (page.isInWindow) screen.focusState.confirm(page.change)
}
