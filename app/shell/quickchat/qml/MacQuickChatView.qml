import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Shell
import Vorla.Home
import Vorla.Composer.Bar

// The quick-chat panel's content, inside a transparent margin of 48: nothing while the panel is
// not up; then, at the bottom, the chat card (HomeChat, growing in) while the feed's chat sheet
// is shown, otherwise the composer bar in the chat's composer column (4 in at each side, at most
// 800 wide, centred), 16 above and below it, at its own height. Dragging the composer's
// background by 3 points moves the panel. Escape closes the panel (Ctrl+., Command-period,
// does not), or first stops the reply being made. The window theme with the accent tint, in the application's phase.
// Inputs in order: quick (the controller), feed, chat (the main window's view models).
Item {
    id: root

    required property var quick
    required property var feed
    required property var chat

    objectName: "macQuickChatView"

    MacAppPhaseEnvironment { }

    MacWindowTheme {
        id: themed
        objectName: "quickChatContent"
        anchors.fill: parent
        anchors.margins: 48
        palette.highlight: DesignColors.asset("accent", Environment.colorScheme)
        palette.link: DesignColors.asset("accent", Environment.colorScheme)

        Item {
            objectName: "quickChatStack"
            width: themed.width
            height: themed.height
            visible: root.quick.isUp && root.feed !== null && root.chat !== null

            HomeActionAlerts {
                layerName: "quickChat"
                feed: root.feed
                chat: root.chat
                isActive: root.quick.isUp
            }

            HomeChatCardBook {
                id: cardBook
                feed: root.feed
                chat: root.chat
            }

            Loader {
                objectName: "quickChatCardLoader"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: parent.height
                active: root.quick.isUp && root.feed !== null && root.feed.isChatSheetShown
                sourceComponent: MacChatGrowth {
                    id: growth
                    fullHeight: themed.height // qmllint disable unqualified
                    reduceMotion: root.Environment.reduceMotion // qmllint disable unqualified
                    phase: "appearing"
                    Component.onCompleted: growth.phase = "shown"

                    HomeChat {
                        anchors.fill: parent
                        feed: root.feed // qmllint disable unqualified
                        chat: root.chat // qmllint disable unqualified
                        isActive: true
                        book: cardBook // qmllint disable unqualified
                        onClose: () => root.quick.closeChatCard() // qmllint disable unqualified
                    }
                }
            }

            Item {
                id: composerColumn
                objectName: "quickChatComposerColumn"
                readonly property real columnWidth: Math.min(themed.width - 8, 800)
                x: (themed.width - columnWidth) / 2
                width: columnWidth
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 16
                height: composerLoader.item ? composerLoader.item.implicitHeight : 0 // qmllint disable type

                Loader {
                    id: composerLoader
                    objectName: "quickChatComposerLoader"
                    width: parent.width
                    active: root.quick.isUp && root.chat !== null && root.feed !== null && !root.feed.isChatSheetShown
                    sourceComponent: ChatComposerBar {
                        width: composerColumn.width // qmllint disable unqualified
                        viewModel: root.chat // qmllint disable unqualified
                    }
                }

                DragHandler {
                    objectName: "quickChatComposerDrag"
                    target: null
                    dragThreshold: 3
                    onCentroidChanged: {
                        if (active)
                            root.quick.dragMoved()
                    }
                    onActiveChanged: {
                        if (!active)
                            root.quick.endDrag()
                    }
                }
            }
        }
    }

    // The visible content changes height.
    readonly property bool isChatSheetShown: root.feed !== null && root.feed.isChatSheetShown
    onIsChatSheetShownChanged: root.quick.settle()

    // The focus ring around whatever control the keyboard reaches by Tab.
    MacKeyboardFocusMark { }

    // While the chat's reply is being made, Escape stops it and the panel stays; the next one
    // closes it.
    Shortcut {
        objectName: "quickChatEscape"
        sequence: "Escape"
        onActivated: {
            if (root.chat === null || !root.chat.stopReplyOnEscape())
                root.quick.hide()
        }
    }
}
