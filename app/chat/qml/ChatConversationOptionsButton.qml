import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Chat

// The ellipsis in the chat header that opens what can be done with the whole conversation:
// "Copy conversation" (only while the chat has a message that is not a divider), "Rename",
// "Regenerate title" (absent while the chat has no usable model, greyed while a reply streams or
// a title is being written), a divider and the destructive "Delete". Copying and regenerating
// act at once through the chat's view model; renaming and deleting open the chat screen's own
// dialogs through its state: "Rename" first hands over the stored name (`renameTextEdited`), then
// asks for the dialog (`isRenamingEdited(true)`); "Delete" asks for the confirmation
// (`isConfirmingDeleteEdited(true)`). With `flags` (the chat screen's shared object with
// isRenaming, renameText and isConfirmingDelete, as its header hands it over) the button writes
// the same values there too, in the same order, and reads the three from it. The items follow
// the chat state as it changes. The label is the header icon "ic_ellipsis", "Conversation
// options" as its tooltip and its spoken name. A click takes no keyboard to the button; the menu,
// placed at the button, gives it the keyboard as it closes, and so does the rename or delete alert
// an entry opened.
// Inputs in order: viewModel (ChatViewModel), isRenaming, renameText, isConfirmingDelete, each of
// the three with its "…Edited" signal; or flags.
Item {
    id: root

    property ChatViewModel viewModel: null
    property var flags: null
    property bool isRenaming: root.flags ? root.flags.isRenaming : false
    property string renameText: root.flags ? root.flags.renameText : ""
    property bool isConfirmingDelete: root.flags ? root.flags.isConfirmingDelete : false
    signal isRenamingEdited(bool isRenaming)
    signal renameTextEdited(string renameText)
    signal isConfirmingDeleteEdited(bool isConfirmingDelete)

    readonly property bool canCopy: root.viewModel !== null && ConversationOptions.canCopy(root.viewModel.uiState)
    readonly property bool offersRegenerate: root.viewModel !== null && ConversationOptions.offersRegenerate(root.viewModel.uiState)
    readonly property bool canRegenerate: root.viewModel !== null && ConversationOptions.canRegenerate(root.viewModel.uiState)
    readonly property alias menuOpen: menu.opened
    readonly property string label: DesignKit.localized("Conversation options")

    objectName: "chatConversationOptions"
    implicitWidth: icon.implicitWidth
    implicitHeight: icon.implicitHeight

    // Opens the menu under the button (above it where the window has no room below), as a click does.
    function openMenu() { MenuPlacement.popup(menu, button) }


    // One entry: its template icon and title, in "errorColor" when destructive; greyed while disabled.
    component OptionItem: MenuItem {
        id: entry

        property string iconName
        property bool isDestructive: false
        property int scheme: Environment.Light
        readonly property color tone: DesignColors.asset(entry.isDestructive ? "errorColor" : "primaryTextColor", entry.scheme)

        // Absent entries take no room.
        height: entry.visible ? implicitHeight : 0
        opacity: entry.enabled ? 1 : 0.4

        // The template brings no content of its own to defer to.
        contentItem: Row { // qmllint disable deferred-property-id
            spacing: 8

            Image {
                anchors.verticalCenter: parent.verticalCenter
                width: 16 * MacTextSize.scale
                height: width
                fillMode: Image.PreserveAspectFit
                cache: false
                sourceSize: Qt.size(width, height) // qmllint disable type
                source: Lumar.templateIcon(AppTheme.theme.iconSource(entry.iconName), entry.tone)
                Accessible.ignored: true
            }

            Text {
                objectName: "conversationOptionTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: entry.text
                textFormat: Text.PlainText
                font: DesignKit.font("Figtree-Regular", 14 * MacTextSize.scale)
                color: entry.tone
                Accessible.ignored: true
            }
        }
    }

    T.AbstractButton {
        id: button
        objectName: "chatConversationOptionsButton"
        anchors.fill: parent
        padding: 0
        // Reached by Tab, never by a click: the menu it opens gives it the keyboard as it closes.
        focusPolicy: Qt.TabFocus
        // While the card it stands in grows, a press where it was shown a moment before, or where
        // it will stand once the card has grown, is its own.
        containmentMask: MovingHitShape { target: button }
        hoverEnabled: true
        Accessible.role: Accessible.ButtonMenu
        Accessible.name: root.label

        ToolTip.text: root.label
        ToolTip.visible: button.hovered
        ToolTip.delay: 600

        onClicked: root.openMenu()
        // Return opens the menu as Space does, ringed or not: given back the keyboard as an alert
        // its menu opened closes by the pointer, the button holds it unringed.
        Keys.onReturnPressed: root.openMenu()
        Keys.onEnterPressed: root.openMenu()

        // The template brings no content of its own to defer to.
        contentItem: MacHeaderIcon { // qmllint disable deferred-property-id
            id: icon
            icon: "ic_ellipsis"
            pressed: button.pressed
            hovered: button.hovered
        }
    }

    // The rename and delete alerts the menu's entries open give the keyboard back to the button.
    MenuWayBack {
        popup: menu
        control: button
    }

    Menu {
        id: menu
        objectName: "chatConversationOptionsMenu"

        OptionItem {
            objectName: "conversationOptionCopy"
            text: DesignKit.localized("Copy conversation")
            iconName: "ic_copy"
            scheme: Environment.colorScheme
            enabled: root.canCopy
            onTriggered: root.viewModel.copyConversation()
        }
        OptionItem {
            objectName: "conversationOptionRename"
            text: DesignKit.localized("Rename")
            iconName: "ic_pencil"
            scheme: Environment.colorScheme
            // The stored name first, so the dialog opens with it in its field.
            onTriggered: {
                const name = root.viewModel ? root.viewModel.uiState.conversationName : ""
                if (root.flags)
                    root.flags.renameText = name
                root.renameTextEdited(name)
                if (root.flags)
                    root.flags.isRenaming = true
                root.isRenamingEdited(true)
            }
        }
        OptionItem {
            objectName: "conversationOptionRegenerate"
            text: DesignKit.localized("Regenerate title")
            iconName: "ic_sparkle"
            scheme: Environment.colorScheme
            visible: root.offersRegenerate
            enabled: root.canRegenerate
            onTriggered: root.viewModel.sharedViewModel.regenerateTitle()
        }
        MenuSeparator {
            objectName: "conversationOptionDivider"
        }
        OptionItem {
            objectName: "conversationOptionDelete"
            text: DesignKit.localized("Delete")
            iconName: "ic_trash_2"
            isDestructive: true
            scheme: Environment.colorScheme
            onTriggered: {
                if (root.flags)
                    root.flags.isConfirmingDelete = true
                root.isConfirmingDeleteEdited(true)
            }
        }
    }
}
