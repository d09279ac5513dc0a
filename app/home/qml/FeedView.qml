import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Chat.Screen
import Vorla.Composer.Bar
import Vorla.Home

// The home feed, for now its frame and its notes: the background, the window chrome, the notes
// (HomeNotes: the sticky grids and the waiting pill and sheet) and, in its bottom inset,
// the chat's composer bar while the feed is in front (isFeedInFront), else a spacer of the bar's
// last height, so the feed keeps its bottom space while a chat card is up.
// Inputs in order: viewModel (the home feed's view model), chatViewModel (the chat screen's),
// showsMenuButton, onOpenDrawer.
Item {
    id: root

    required property var viewModel
    required property var chatViewModel
    property bool showsMenuButton: false
    property var onOpenDrawer: null

    // The bar's last height, kept while the bar is away.
    property real homeBarHeight: 0
    readonly property bool showsBar: root.viewModel.isFeedInFront
    readonly property int scheme: Environment.colorScheme

    objectName: "feedView"

    ScreenBackground {}
    MacWindowChrome {}

    // The notes: the sticky grids and the waiting pill and sheet, above the bottom inset.
    HomeNotes {
        anchors.fill: parent
        anchors.topMargin: 52
        anchors.bottomMargin: inset.height
        viewModel: root.viewModel
        chatViewModel: root.chatViewModel
    }

    Item {
        id: inset
        objectName: "feedBottomInset"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: root.showsBar ? column.implicitHeight + 16 : root.homeBarHeight

        Rectangle {
            anchors.fill: parent
            enabled: false
            gradient: Gradient {
                GradientStop {
                    position: 0
                    color: DesignKit.withOpacity(DesignColors.asset("backgroundColor", root.scheme), 0)
                }
                GradientStop {
                    position: 0.5
                    color: DesignColors.asset("backgroundColor", root.scheme)
                }
            }
        }

        ComposerColumn {
            id: column
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            visible: root.showsBar
            implicitHeight: loader.item ? loader.item.implicitHeight : 0 // qmllint disable type

            Loader {
                id: loader
                objectName: "feedComposerBar"
                width: parent.width
                active: root.showsBar
                sourceComponent: ChatComposerBar {
                    viewModel: root.chatViewModel // qmllint disable unqualified
                }
            }
        }

        onHeightChanged: if (root.showsBar) root.homeBarHeight = inset.height
    }
}
