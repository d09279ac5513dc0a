import QtQuick
import QtQuick.Controls
import LumarUI
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Links
import Vorla.Chat.Screen
import Vorla.Notes
import Vorla.Home

// The note focus screen, pushed over the home feed. With the opened note: over its paper, one
// scrolling column (14 apart, padded 16, at most 800 wide, centred) of the paper (faded to 0.72
// in the dashed outline while only suggested), the cancelled-event notice, the suggestion card,
// the offer to move the note to the family, the "Chats" card (the sources, then the linked
// chats, each row keyed by its place and id; "New chat" unless archived) and the "Manage" card
// (pin, move, archive; "Bring back" alone for an archived note), each under its condition.
// Without a note: "This note isn’t here anymore" when it is missing, else the loading view.
// Place links offer a maps application. Under the column, in the bottom inset over a gradient
// of the paper, the home chat bar while the screen is in front and a note is shown. Moving and
// archiving ask first (the note change alert). The screen holds no state but the change waiting
// for an answer; every control is one call on the notes view model (NoteFocus), and while the
// note is written its controls rest until the next state.
// Inputs in order: viewModel (the home feed's view model), chatViewModel (the chat screen's).
Item {
    id: root

    required property var viewModel
    required property var chatViewModel

    readonly property alias focusState: focusState
    readonly property var detail: focusState.detail
    readonly property var note: root.detail ? root.detail.note : ({})
    readonly property bool isSuggested: root.note.isSuggested === true
    readonly property bool hasSuggestion: root.note.suggestion !== null && root.note.suggestion !== undefined
    readonly property bool showsChatBar: focusState.isShowingFocus && focusState.hasDetail
    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property color paper: focusState.hasDetail ? NoteStickies.paperColor(focusState.paperColor, root.scheme)
                                                        : DesignColors.asset("backgroundColor", root.scheme)
    readonly property color primary: DesignColors.asset("primaryTextColor", root.scheme)
    readonly property font headerTitleFont: DesignKit.font("Figtree-SemiBold", 20 * root.s)
    readonly property font headerSubtitleFont: DesignKit.font("Figtree-Regular", 15 * root.s)

    objectName: "noteFocusView"

    NoteFocus {
        id: focusState
        feed: root.viewModel
    }

    SuggestionActions {
        id: choices
        onAccept: focusState.accept()
        onDecline: focusState.decline()
    }

    MapsChooser {
        objectName: "noteFocusMaps"
        anchors.fill: parent

        NotePaperScreen {
            visible: focusState.hasDetail
            color: focusState.paperColor.length > 0 ? focusState.paperColor : "yellow"
        }

        Column {
            objectName: "noteFocusMissing"
            anchors.centerIn: parent
            width: Math.min(parent.width - 32, 480)
            spacing: 8
            visible: !focusState.hasDetail && focusState.isMissing

            Text {
                objectName: "noteFocusMissingTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: DesignKit.localized("This note isn’t here anymore")
                font: DesignKit.font("Figtree-Bold", 17 * root.s)
                color: root.primary
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                objectName: "noteFocusMissingMessage"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: DesignKit.localized("It may have been archived, or moved to your family.")
                font: DesignKit.font("Figtree-Regular", 17 * root.s)
                color: DesignColors.asset("secondaryTextColor", root.scheme)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        LoadingView {
            objectName: "noteFocusLoading"
            anchors.centerIn: parent
            visible: !focusState.hasDetail && !focusState.isMissing
        }

        Flickable {
            id: scroller
            objectName: "noteFocusScroll"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: inset.top
            anchors.topMargin: 52
            visible: focusState.hasDetail
            contentWidth: width
            contentHeight: column.implicitHeight + 32
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollIndicator.vertical: ScrollIndicator { Accessible.ignored: true }

            Column {
                id: column
                objectName: "noteFocusColumn"
                readonly property real block: Math.min(800, scroller.width)
                x: (scroller.width - column.block) / 2 + 16
                y: 16
                width: Math.max(0, column.block - 32)
                spacing: 14

                // 1: the paper.
                Item {
                    id: paperBox
                    objectName: "noteFocusPaper"
                    width: column.width
                    height: expanded.implicitHeight + (root.isSuggested ? 28 : 0)

                    DashedOutline {
                        objectName: "noteFocusPaperOutline"
                        anchors.fill: parent
                        visible: root.isSuggested
                        shape: "rounded"
                        radius: 16
                        lineWidth: 1.5
                        dashPattern: [3.333, 2.667]
                        color: DesignKit.withOpacity(DesignColors.asset("secondaryTextColor", root.scheme), 0.7)
                    }

                    NoteStickyExpandedView {
                        id: expanded
                        objectName: "noteFocusExpanded"
                        x: root.isSuggested ? 14 : 0
                        y: root.isSuggested ? 14 : 0
                        width: paperBox.width - (root.isSuggested ? 28 : 0)
                        opacity: root.isSuggested ? 0.72 : 1
                        detail: root.detail ?? ({})
                        isToggleEnabled: focusState.isToggleEnabled
                        onToggle: part => focusState.togglePart(part.id) // qmllint disable unqualified
                        onAnswerPart: (part, text) => focusState.answerPart(part.id, text) // qmllint disable unqualified
                    }
                }

                // 2: the cancelled event.
                CancelledEventOffer {
                    objectName: "noteFocusCancelledOffer"
                    width: column.width
                    visible: focusState.offersArchiveForCancelledEvent
                    isWorking: focusState.isWorking
                    onArchive: focusState.archiveForCancelledEvent()
                    onKeep: focusState.keepDespiteCancelledEvent()
                }

                // 3: the suggestion.
                SuggestionCard {
                    objectName: "noteFocusSuggestion"
                    width: column.width
                    visible: root.isSuggested || root.hasSuggestion
                    note: root.note
                    isWorking: focusState.isWorking
                    actions: choices
                    showsNote: false
                }

                // 4: the offer to move the note to the family.
                Item {
                    objectName: "noteFocusOfferCard"
                    width: column.width
                    height: offer.implicitHeight + 32
                    visible: focusState.offersMoveToFamily

                    ControlGlassSurface {
                        anchors.fill: parent
                        radius: 16
                        enabled: false
                    }

                    Column {
                        id: offer
                        x: 16
                        y: 16
                        width: parent.width - 32
                        spacing: 12

                        SectionHeader {
                            width: parent.width
                            title: DesignKit.localized("Your family could hold this")
                            subtitle: DesignKit.localized("Vorla suggests moving this note to your family, so everyone sees it.")
                            titleFont: root.headerTitleFont
                            subtitleFont: root.headerSubtitleFont
                            topPadding: 0
                        }

                        ProminentButton {
                            objectName: "noteFocusOfferButton"
                            width: parent.width
                            title: DesignKit.localized("Move to family")
                            icon: "ic_quibs"
                            isLoading: focusState.isWorking
                            isDisabled: focusState.isWorking
                            isDestructive: false
                            isDefault: false
                            capsWidth: true
                            onAction: focusState.confirm("moveToFamily")
                        }
                    }
                }

                // 5: the chats.
                SectionHeader {
                    objectName: "noteFocusChatsHeader"
                    width: column.width
                    visible: focusState.chats.length > 0
                    title: DesignKit.localized("Chats")
                    titleFont: root.headerTitleFont
                    subtitleFont: root.headerSubtitleFont
                    topPadding: 12
                }

                Item {
                    objectName: "noteFocusChatsCard"
                    width: column.width
                    height: chatRows.implicitHeight
                    visible: focusState.chats.length > 0

                    ControlGlassSurface {
                        anchors.fill: parent
                        radius: 16
                        enabled: false
                    }

                    Column {
                        id: chatRows
                        width: parent.width
                        spacing: 0

                        // The rows read the screen around them (Qt 6.4's lint takes it for unqualified).
                        // qmllint disable unqualified
                        Repeater {
                            model: focusState.chats

                            Column {
                                id: chatEntry
                                required property var modelData
                                required property int index
                                width: chatRows.width

                                AgentsCardDivider {
                                    objectName: "noteFocusChatDivider:" + chatEntry.modelData.key
                                    visible: chatEntry.index > 0
                                }

                                NoteActionRow {
                                    id: chatRow
                                    objectName: "noteFocusChatRow:" + chatEntry.modelData.key
                                    width: chatEntry.width
                                    title: chatEntry.modelData.title
                                    icon: chatEntry.modelData.icon
                                    tint: root.primary
                                    iconTint: chatEntry.modelData.agentIcon !== null
                                              ? Components.agentBrandTint(chatEntry.modelData.agentIcon, root.primary, root.scheme) : null
                                    showsChevron: true
                                    accessibilityHint: DesignKit.localized("Opens the conversation")
                                    action: () => focusState.openConversation(chatEntry.index)

                                    TapHandler {
                                        acceptedButtons: Qt.RightButton
                                        onTapped: eventPoint => chatMenu.popup(eventPoint.position.x, eventPoint.position.y)
                                    }

                                    Menu {
                                        id: chatMenu
                                        objectName: "noteFocusChatMenu:" + chatEntry.modelData.key

                                        MenuItem {
                                            id: openItem
                                            objectName: "noteFocusChatMenuOpen"
                                            text: DesignKit.localized("Open chat")
                                            onTriggered: focusState.openConversation(chatEntry.index)

                                            contentItem: Row { // qmllint disable deferred-property-id
                                                spacing: 8

                                                Image {
                                                    anchors.verticalCenter: parent.verticalCenter
                                                    width: 16 * root.s
                                                    height: width
                                                    fillMode: Image.PreserveAspectFit
                                                    cache: false
                                                    sourceSize: Qt.size(width, height) // qmllint disable type
                                                    source: Lumar.templateIcon(AppTheme.theme.iconSource("ic_messages_square"), root.primary)
                                                }

                                                Text {
                                                    anchors.verticalCenter: parent.verticalCenter
                                                    text: openItem.text
                                                    textFormat: Text.PlainText
                                                    font: DesignKit.font("Figtree-Regular", 14 * root.s)
                                                    color: root.primary
                                                    Accessible.ignored: true
                                                }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                        // qmllint enable unqualified

                        AgentsCardDivider {
                            objectName: "noteFocusNewChatDivider"
                            visible: !focusState.isArchived
                        }

                        NoteActionRow {
                            objectName: "noteFocusNewChat"
                            width: chatRows.width
                            visible: !focusState.isArchived
                            title: DesignKit.localized("New chat")
                            icon: "ic_message_circle_plus"
                            tint: root.primary
                            showsChevron: true
                            action: () => focusState.startChat()
                        }
                    }
                }

                // 6: the management.
                SectionHeader {
                    objectName: "noteFocusManageHeader"
                    width: column.width
                    visible: !root.isSuggested
                    title: DesignKit.localized("Manage")
                    titleFont: root.headerTitleFont
                    subtitleFont: root.headerSubtitleFont
                    topPadding: 12
                }

                Item {
                    objectName: "noteFocusBringBackCard"
                    width: column.width
                    height: bringBack.implicitHeight
                    visible: !root.isSuggested && focusState.isArchived
                    enabled: !focusState.isWorking

                    ControlGlassSurface {
                        anchors.fill: parent
                        radius: 16
                        enabled: false
                    }

                    NoteActionRow {
                        id: bringBack
                        objectName: "noteFocusBringBack"
                        width: parent.width
                        title: DesignKit.localized("Bring back")
                        icon: "ic_refresh_cw"
                        tint: root.primary
                        action: () => focusState.restore()
                    }
                }

                Item {
                    objectName: "noteFocusManageCard"
                    width: column.width
                    height: manageRows.implicitHeight
                    visible: !root.isSuggested && !focusState.isArchived
                    enabled: !focusState.isWorking

                    ControlGlassSurface {
                        anchors.fill: parent
                        radius: 16
                        enabled: false
                    }

                    Column {
                        id: manageRows
                        width: parent.width
                        spacing: 0

                        NoteActionRow {
                            objectName: "noteFocusPinRow"
                            width: manageRows.width
                            title: root.note.isPinned === true ? DesignKit.localized("Unpin") : DesignKit.localized("Pin to the top")
                            icon: "ic_pin"
                            tint: root.primary
                            action: () => focusState.togglePin()
                        }

                        AgentsCardDivider {
                            visible: moveRow.visible
                        }

                        NoteActionRow {
                            id: moveRow
                            objectName: "noteFocusMoveRow"
                            width: manageRows.width
                            visible: focusState.canMoveToFamily && !focusState.offersMoveToFamily
                            title: DesignKit.localized("Move to family")
                            icon: "ic_quibs"
                            tint: root.primary
                            action: () => focusState.confirm("moveToFamily")
                        }

                        AgentsCardDivider {}

                        NoteActionRow {
                            objectName: "noteFocusArchiveRow"
                            width: manageRows.width
                            title: DesignKit.localized("Archive")
                            icon: "ic_archive"
                            tint: root.primary
                            action: () => focusState.confirm("letGo")
                        }
                    }
                }
            }
        }

        // The bottom inset: the chat bar over a gradient of the paper.
        Item {
            id: inset
            objectName: "noteFocusBottomInset"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: root.showsChatBar ? barColumn.implicitHeight : 0

            Rectangle {
                anchors.fill: parent
                enabled: false
                gradient: Gradient {
                    GradientStop {
                        position: 0
                        color: DesignKit.withOpacity(root.paper, 0)
                    }
                    GradientStop {
                        position: 0.5
                        color: root.paper
                    }
                }
            }

            // The bar keeps its own column (at most 800, centred) and the space below it.
            Item {
                id: barColumn
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                visible: root.showsChatBar
                implicitHeight: bar.item ? bar.item.implicitHeight : 0 // qmllint disable type

                Loader {
                    id: bar
                    objectName: "noteFocusChatBar"
                    width: parent.width
                    active: root.showsChatBar
                    sourceComponent: HomeChatBar {
                        viewModel: root.chatViewModel // qmllint disable unqualified
                    }
                }
            }
        }
    }

    // The note change confirmation, while a change waits for an answer. A button answers by its
    // kind, read from the buttons it was drawn among, never by its place.
    ErrorAlert {
        id: noteAlert
        objectName: "noteFocusAlert"
        text: focusState.alert ? focusState.alert.message : null
        title: focusState.alert ? focusState.alert.title : null
        buttons: focusState.alert ? focusState.alert.buttons : null
        onAction: index => focusState.answer(noteAlert.shownButtons[index].answer)
        onDismiss: focusState.dismissConfirmation()
    }
}
