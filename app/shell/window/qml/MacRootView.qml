import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.Shell
import Vorla.Shell.Presenter
import Vorla.DesignKit
import Vorla.RootFlow
import Vorla.RootFlow.Model
import Vorla.Settings
import Vorla.Shell.Window

// The main window's content: the loading view until the user is placed (its place behind the
// onboarding, legal update and app update sheets), otherwise the sidebar beside the home screen
// with the chat card over both; the flow sheets over either. The window reader hands the window
// to the presenter; the focus rules (MacRootViewFocus) hand the keyboard to the chat composer.
Item {
    id: root
    objectName: "macRootView"

    required property MacWindowPresenter presenter
    required property RootViewModel viewModel
    required property JoinInvitationViewModel joinInvitation
    // Made once with the view and kept for its life.
    // Follows the shared core while the root is shown; the question it asks on its own waits
    // while the person types in the window.
    readonly property PushPermissionViewModel pushPermission: PushPermissionViewModel {
        observing: root.visible
        heldBack: typing.typing
    }

    TypingWatch {
        id: typing
        window: root.Window.window
    }

    readonly property var feed: root.viewModel.feedViewModel
    readonly property var chat: root.viewModel.chatViewModel
    readonly property bool showsMain: focusRules.showsMain
    readonly property bool canFocusComposer: focusRules.canFocusComposer

    implicitWidth: 1180
    implicitHeight: 800

    MacRootViewFocus {
        id: focusRules
        presenter: root.presenter
        viewModel: root.viewModel
        pushPermission: root.pushPermission
    }

    Rectangle {
        anchors.fill: parent
        color: DesignColors.asset("backgroundColor", Environment.colorScheme)
    }

    MacWindowReader {
        onWindowEntered: window => root.presenter.attach(window)
    }

    // A flow sheet hides the loading view whole (every sheet is opaque, centred and larger than
    // it): the view is made only while no sheet is up or giving way to the next, so that the
    // first frame under the onboarding sheet builds and draws no spinner it would not show.
    readonly property bool sheetCoversLoading: root.viewModel.presentedFlowStep !== ""
                                               || root.viewModel.isAwaitingFlowDismissal

    Loader {
        id: loading
        objectName: "loadingContent"
        anchors.fill: parent
        active: !root.showsMain && !root.sheetCoversLoading
        sourceComponent: Rectangle {
            color: DesignColors.asset("backgroundColor", Environment.colorScheme)
            LoadingView {
                objectName: "loadingView"
                anchors.fill: parent
            }
        }
    }

    Loader {
        id: main
        objectName: "mainContentLoader"
        anchors.fill: parent
        active: root.showsMain
        // The main content is read from its file when it is first shown: the window's first
        // frame does not wait for the sidebar's and home screen's files.
        Component.onCompleted: main.setSource("MacMainContent.qml", { rootView: root })
    }

    RootFlowSheets {
        anchors.fill: parent
        viewModel: root.viewModel
        joinInvitation: root.joinInvitation
        pushPermission: root.pushPermission
    }
}
