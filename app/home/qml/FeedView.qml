import QtQuick
import QtQuick.Controls
import QtQml.Models
import QtQuick.Templates as T
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Settings
import Vorla.Composer
import Vorla.Chat.Screen
import Vorla.Composer.Bar
import Vorla.Notes
import Vorla.Home

// The home feed: over the screen background and under the window chrome, the content by the
// notes' state (the loading view without sections while loading; "Your notes aren’t available
// right now." with "Try again" without sections while unavailable; else the feed), the bottom
// inset (the home chat bar while the feed is in front, with the idle placeholder "Try “Dentist
// Thursday at 3”" while there are no sections; else a spacer of the bar's last height; a
// gradient into the background behind either) and, with `showsMenuButton`, the menu button in
// the toolbar's place.
// The feed scrolls one column, at most 1100 wide and centred, padded 16 at the sides and top
// and 12 at the foot, 14 between: the header (greeting, waiting pill) and the empty home at
// most 640 wide, one section per feed section (its header when it has one or follows the home,
// then the grid of its stickies), and the archive while something is archived. Pulling it down
// refreshes; the waiting sheet opens from the pill (click or Return) and whenever the notes ask
// for it (also at the first display), closing by its own close, by opening a waiting chat, or
// Escape.
// Coming back from a note puts the keyboard focus back (FeedViewState).
// Inputs in order: viewModel (the home feed's view model), chatViewModel (the chat screen's),
// showsMenuButton, onOpenDrawer, ownsCloudSync, cloudSync (by default its own), feedState (by
// default its own).
Item {
    id: root

    required property var viewModel
    required property var chatViewModel
    property bool showsMenuButton: false
    property var onOpenDrawer: null
    // Its own family-and-security view model unless one is handed in (ownsCloudSync false).
    property bool ownsCloudSync: true
    property CloudSyncViewModel cloudSync: ownCloudSync.object as CloudSyncViewModel // qmllint disable type unqualified

    // The feed's state, by default its own over the two view models.
    property FeedViewState feedState: FeedViewState {
        feed: root.viewModel
        chat: root.chatViewModel
    }
    // The bar's last height, kept while the bar is away.
    property real homeBarHeight: 0
    readonly property bool showsBar: root.viewModel.isFeedInFront
    readonly property int scheme: Environment.colorScheme
    readonly property real s: MacTextSize.scale
    readonly property var menuButtonContent: root.feedState.menuButton(root.cloudSync !== null && root.cloudSync.requiresAttention,
                                                                      root.chatViewModel.uiState.threadsNeedAttention === true)

    objectName: "feedView"

    // qmllint disable import type
    // Instantiator (QtQml.Models) has no type information for qmllint 6.4 here.
    Instantiator {
        id: ownCloudSync
        active: root.ownsCloudSync
        delegate: CloudSyncViewModel {} // qmllint disable property
    }
    // qmllint enable import type

    StickyKeyboard {
        id: keys
        onOpen: note => root.feedState.openNote(note.id)
        onExit: (edge, columns) => root.feedState.moveFocusAcrossGrids(edge.edge, edge.column, columns)
        onFocusIdChanged: root.feedState.focusedNote = keys.focusId
    }
    Binding {
        target: keys
        property: "focusId"
        value: root.feedState.focusedNote
    }

    // A section's sticky, as the sections' grids build it.
    Component {
        id: sectionSticky
        FeedSticky {
            feedState: root.feedState // qmllint disable unqualified
        }
    }

    SuggestionActions {
        id: choices
        onAccept: note => root.feedState.accept(note.id)
        onDecline: note => root.feedState.decline(note.id)
    }

    ProposalActions {
        id: decisions
        onApprove: card => root.feedState.approve(card.id)
        onDismiss: card => root.feedState.dismiss(card.id)
    }

    ScreenBackground {}
    MacWindowChrome {}

    // The content, above the bottom inset.
    Item {
        id: content
        objectName: "feedContent"
        anchors.fill: parent
        anchors.bottomMargin: inset.height

        LoadingView {
            objectName: "feedLoading"
            visible: root.feedState.content === "loading"
        }

        ErrorRefreshView {
            objectName: "feedUnavailable"
            visible: root.feedState.content === "unavailable"
            message: DesignKit.localized("Your notes aren’t available right now.")
            tryAgainTitle: DesignKit.localized("Try again")
            onTryAgainAction: root.feedState.refresh()
        }

        Flickable {
            id: scroller
            objectName: "homeNotes"
            anchors.fill: parent
            visible: root.feedState.content === "feed"
            contentWidth: width
            contentHeight: column.implicitHeight + 16 + 12
            clip: true
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            // Pull to refresh: let go while pulled down past the threshold.
            readonly property real pullThreshold: 64
            onDragEnded: if (scroller.contentY < -scroller.pullThreshold) root.feedState.refresh()

            Component.onCompleted: root.feedState.displayed()

            // Above the content while a pull's refresh runs, heard as this desktop's spinners
            // are, an animation named for what it waits on.
            Item {
                objectName: "feedRefreshIndicator"
                anchors.horizontalCenter: parent.horizontalCenter
                y: -height - 8
                width: refreshSpinner.implicitWidth
                height: refreshSpinner.implicitHeight
                visible: root.feedState.isRefreshing
                Accessible.role: Accessible.Animation
                Accessible.name: DesignKit.localized("Refreshing notes")

                BusyIndicator {
                    id: refreshSpinner
                    anchors.fill: parent
                    running: root.feedState.isRefreshing
                    // Qt's indicator is a nameless unknown object to a reader: the item above
                    // speaks for it.
                    Accessible.ignored: true
                }
            }

            Column {
                id: column
                objectName: "feedColumn"
                width: Math.min(1100, scroller.width) - 32
                x: (scroller.width - Math.min(1100, scroller.width)) / 2 + 16
                y: 16
                spacing: 14

                move: Transition {
                    enabled: !Environment.reduceMotion
                    SpringAnimation { properties: "y"; spring: 4; damping: 0.85 }
                }

                Column {
                    id: header
                    objectName: "feedHeader"
                    width: Math.min(640, column.width)
                    spacing: 12

                    GreetingView {
                        objectName: "feedGreeting"
                        width: header.width
                        visible: root.feedState.greeting !== null
                        greeting: root.feedState.greeting !== null ? root.feedState.greeting : ({ period: "MORNING", atMillis: 0, showsTime: false })
                        welcomes: root.feedState.welcomes
                    }

                    WaitingPill {
                        id: pill
                        objectName: "homeWaitingPill"
                        count: root.feedState.waitingCount
                        onAction: root.feedState.isWaitingOpen = true

                        HoverWash {
                            anchors.fill: parent
                            shape: "capsule"
                            outset: 0
                        }
                    }
                }

                FeedEmptyState {
                    id: emptyHome
                    objectName: "feedEmptyHome"
                    width: Math.min(640, column.width)
                    visible: !root.feedState.hasSections
                    offersMailAndCalendar: !root.feedState.hasMailOrCalendar
                    onConnect: root.feedState.openConnectors()
                }

                // qmllint disable unqualified
                // The sections read the feed around them.
                Repeater {
                    model: root.feedState.sections // qmllint disable type
                    delegate: Column {
                        id: feedSection
                        required property string sectionId
                        required property var heading
                        required property var intro
                        required property bool hasHeader
                        required property bool followsHome
                        required property bool isUnplaced
                        required property var notes

                        objectName: "feedSection:" + feedSection.sectionId
                        width: column.width
                        spacing: 12
                        // A reader meets the section by the title its header shows ("Coming up",
                        // "Other notes"); one without a title is no object of its own, its notes
                        // kept.
                        Accessible.role: Accessible.Grouping
                        Accessible.name: (feedSection.hasHeader || feedSection.followsHome)
                                         ? (feedSection.heading !== null && feedSection.heading !== undefined
                                            ? feedSection.heading
                                            : (feedSection.isUnplaced ? DesignKit.localized("Other notes") : ""))
                                         : ""
                        Accessible.ignored: feedSection.Accessible.name === ""

                        FeedSectionHeader {
                            visible: feedSection.hasHeader || feedSection.followsHome
                            section: ({ heading: feedSection.heading, intro: feedSection.intro, isUnplaced: feedSection.isUnplaced })
                        }

                        NoteStickyGrid {
                            objectName: "feedGrid:" + feedSection.sectionId
                            width: feedSection.width
                            notes: feedSection.notes
                            keyboard: keys
                            sticky: sectionSticky
                        }
                    }
                }
                // qmllint enable unqualified

                FeedArchive {
                    width: column.width
                    visible: root.feedState.archivedCount > 0
                    feedState: root.feedState
                    keyboard: keys
                }
            }
        }

        MacFeedScrollKeys {
            flickable: scroller
            isEnabled: root.viewModel.isShowingFeed
        }
    }

    Item {
        id: inset
        objectName: "feedBottomInset"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: root.showsBar ? barColumn.implicitHeight : root.homeBarHeight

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

        Item {
            objectName: "feedBarSpacer"
            anchors.fill: parent
            visible: !root.showsBar
            Accessible.ignored: true
        }

        // The bar keeps its own column (at most 800, centred) and the space below it.
        Item {
            id: barColumn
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
                sourceComponent: HomeChatBar {
                    viewModel: root.chatViewModel // qmllint disable unqualified
                    idlePlaceholder: root.feedState.hasSections ? "" : DesignKit.localized("Try “Dentist Thursday at 3”") // qmllint disable unqualified
                    onDropFiles: urls => root.chatViewModel.dropFilesOnHome(urls) // qmllint disable unqualified
                }
            }
        }

        onHeightChanged: if (root.showsBar) root.homeBarHeight = inset.height
    }

    ToolbarIconButton {
        id: menuButton
        objectName: "feedMenuButton"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 8
        visible: root.showsMenuButton
        icon: "ic_menu"
        title: DesignKit.localized(root.menuButtonContent.title)
        showsAttentionDot: root.menuButtonContent.showsDot
        attentionDotColor: DesignColors.asset(root.menuButtonContent.dotColor, root.scheme)
        onAction: {
            const open = root.onOpenDrawer;
            if (typeof open === "function")
                open();
        }
    }

    T.Popup {
        id: sheet
        objectName: "homeWaitingPopup"
        // Named for assistive technologies after the page it shows.
        SheetAccessibleName { popup: sheet }
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        padding: 0
        width: 520
        height: 620
        // Opened once the feed is in its window (the notes may ask before it is).
        visible: root.feedState.isWaitingOpen && root.Window.window !== null
        closePolicy: T.Popup.CloseOnEscape
        onClosed: root.feedState.isWaitingOpen = false

        T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.3) }
        background: Item {}

        contentItem: Loader {
            active: sheet.visible
            sourceComponent: WaitingSheet {
                waiting: root.feedState.waiting // qmllint disable unqualified
                waitingChats: root.feedState.waitingChats // qmllint disable unqualified
                proposals: root.feedState.proposals // qmllint disable unqualified
                workingNoteIds: root.feedState.workingNoteIds // qmllint disable unqualified
                isSettled: root.feedState.isSettled // qmllint disable unqualified
                proposalError: root.feedState.proposalError // qmllint disable unqualified
                actions: choices // qmllint disable unqualified
                proposalActions: decisions // qmllint disable unqualified
                onDismissProposalError: root.feedState.dismissProposalError() // qmllint disable unqualified
                onOpenChat: chat => root.feedState.openChat(chat.id) // qmllint disable unqualified
                onClose: root.feedState.isWaitingOpen = false // qmllint disable unqualified
            }
        }
    }
}
