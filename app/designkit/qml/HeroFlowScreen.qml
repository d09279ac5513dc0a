import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit

// One step of a flow as the application's hero screen: the kit's LumarHeroFlowScreen (with no
// chrome of its own) under the hero theme (FlowChrome.heroTheme: the caller's icon sizes, tint,
// fonts and content width, `section` 28 whatever the outer theme says, a transparent background,
// and for the error tone "errorColor" as the description's colour), on the screen background,
// below a top row holding the close button of a modal root (its close title, its action) or
// the "Back" button of a pushed step (the environment's "dismiss"); an inherited step has no
// row. The navigation's title is never shown: the headline names the step, also for assistive
// technologies, which see the step as a panel of that name.
// The step's actions scroll with the content by FlowChrome.scrollsActions: when asked, else
// never without an entry, else unless the sheet keeps actions at its foot (the environment's
// `macSheetKeepsActionsAtFoot`). A `digits` entry is at most (s × 48) × 6 + 40 wide; an entry
// above pinned actions takes the spare height and sits at its bottom. `mainContent` and
// `actions` (items the caller makes once) are drawn with the outer theme. The error line is told
// to a screen reader as it comes while the step shows (the keyboard stays where it is, on the
// step's button at work, so nothing else says it). While `isWorking` (the step's button is at
// its work) the top row's button is out of the way: hidden, neither going back (click, keys, the
// menu's "Back") nor read, its place kept so that nothing moves; a step is not left while it works.
// Inputs in order: navigation, isWorking, iconName, iconBoxSize, iconSize, iconTint, headline,
// headlineFont, description, descriptionFont, descriptionTone, maxContentWidth, scrollActions,
// errorMessage, entry, mainContent, actions.
Item {
    id: root

    property modalFlowNavigation navigation: FlowChrome.inherited()
    property bool isWorking: false
    property var iconName: null
    property real iconBoxSize: 64
    property real iconSize: 32
    property color iconTint: DesignColors.asset("accent", Environment.colorScheme)
    property string headline
    property font headlineFont: DesignKit.font("Figtree-Bold", 28 * MacTextSize.scale)
    property string description
    property font descriptionFont: DesignKit.font("Figtree-Regular", 17 * MacTextSize.scale)
    property int descriptionTone: FlowChrome.Secondary
    property real maxContentWidth: 640
    property bool scrollActions: false
    property var errorMessage: null
    property var entry: null
    property Item mainContent: null
    property Item actions: null

    // The top row's button shows and acts: the navigation has the row and the step is not at work.
    readonly property bool offersRow: root.navigation.hasHeader && !root.isWorking

    // The error shown, as text ("" for none).
    readonly property string shownError: root.errorMessage !== null && root.errorMessage !== undefined
                                         ? String(root.errorMessage) : ""
    onShownErrorChanged: if (root.shownError !== "" && root.visible) MacAnnouncer.announce(root.shownError)

    readonly property lumarTheme outerTheme: Lumar.resolve(root.Environment.theme)
    readonly property bool keepsActionsAtFoot: root.Environment.named.macSheetKeepsActionsAtFoot === true // qmllint disable type
    readonly property bool hasEntry: root.entry === FlowChrome.Field || root.entry === FlowChrome.Digits
    readonly property bool scrollsActions: FlowChrome.scrollsActions(root.scrollActions, root.entry, root.keepsActionsAtFoot)
    readonly property bool fillsSpare: root.hasEntry && !root.scrollsActions
    readonly property lumarTheme heroTheme: FlowChrome.heroTheme(root.outerTheme, root.iconBoxSize, root.iconSize, root.iconTint,
                                                                 root.headlineFont, root.descriptionFont, root.descriptionTone,
                                                                 root.maxContentWidth)

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight
    Accessible.role: Accessible.Pane
    Accessible.name: root.headline

    function place() {
        if (!root.mainContent)
            return
        root.mainContent.parent = entryBlock
        root.mainContent.width = Qt.binding(() => root.mainContent
                                            ? (root.entry === FlowChrome.Digits
                                               ? Math.min(entryBlock.width, FlowChrome.digitsMaxWidth(MacTextSize.scale))
                                               : entryBlock.width)
                                            : 0)
        root.mainContent.x = Qt.binding(() => root.mainContent ? (entryBlock.width - root.mainContent.width) / 2 : 0)
        root.mainContent.y = Qt.binding(() => root.mainContent ? entryBlock.height - root.mainContent.height : 0)
    }
    onMainContentChanged: root.place()
    Component.onCompleted: root.place()

    // The entry block: the caller's content, under the outer theme.
    Item {
        id: entryBlock
        objectName: "heroEntryBlock"
        Environment.theme: root.outerTheme

        // The height the kit's pinned column leaves once its intro and spaces are placed.
        readonly property Item kitLayout: FlowChrome.findItem(kitScreen, "heroLayout")
        readonly property Item kitIntro: FlowChrome.findItem(kitScreen, "heroIntro")
        readonly property real spare: entryBlock.kitLayout && entryBlock.kitIntro
                                      // The kit layout's own property, which the lint cannot see on an Item.
                                      ? entryBlock.kitLayout.minimumContentHeight - entryBlock.kitIntro.height - 5 * root.heroTheme.layout.medium // qmllint disable type
                                      : 0
        readonly property real contentHeight: root.mainContent ? root.mainContent.height : 0

        width: parent ? parent.width : 0
        height: root.fillsSpare ? Math.max(entryBlock.contentHeight, entryBlock.spare) : entryBlock.contentHeight
    }

    Item {
        id: actionsBlock
        objectName: "heroActionsBlock"
        Environment.theme: root.outerTheme
        height: root.actions ? root.actions.height : 0

        Component.onCompleted: actionsBlock.adopt()
        function adopt() {
            if (!root.actions)
                return
            root.actions.parent = actionsBlock
            root.actions.x = 0
            root.actions.y = 0
            root.actions.width = Qt.binding(() => actionsBlock.width)
        }
    }
    onActionsChanged: actionsBlock.adopt()

    SoftenScrollEdges {
        ScreenBackground {}

        Item {
            id: topRow
            objectName: "heroTopRow"
            // Drawn over the step, but first in the keys' loop: read, and reached by Tab, before it.
            z: 1
            visible: root.offersRow
            width: parent.width
            height: root.navigation.hasHeader ? 36 + 28 : 0

            // Named by the last navigation that had the row: a step that drops its row for a while
            // hides the button, never leaves it shown without a name.
            MacBackButton {
                id: backButton
                objectName: "heroBackButton"
                property string shownIcon: "ic_chevron_left"
                property string shownTitle
                x: 16
                y: 14
                iconName: backButton.shownIcon
                title: backButton.shownTitle
                // Without the row it neither goes back (keys, the menu's "Back") nor is read.
                enabled: root.offersRow
                Accessible.ignored: !root.offersRow
                onBack: FlowChrome.leave(root.navigation, root)
            }
            function rememberRow() {
                if (!root.navigation.hasHeader)
                    return
                backButton.shownIcon = root.navigation.icon
                backButton.shownTitle = root.navigation.closeTitle
            }
            Component.onCompleted: topRow.rememberRow()
            Connections {
                target: root
                function onNavigationChanged() { topRow.rememberRow() }
            }
        }

        // The hero theme for the kit screen and everything in it (the caller's blocks set the
        // outer theme again on themselves).
        // The step's first focus is its first control below the top row ("Back" is never where
        // the keyboard starts).
        Item {
            objectName: "heroThemeScope"
            FocusChain.takesFirstFocus: root.offersRow
            Environment.theme: root.heroTheme
            y: topRow.height
            width: parent.width
            height: parent.height - topRow.height

            LumarHeroFlowScreen {
                id: kitScreen
                objectName: "heroKitScreen"
                navigation: LumarFlow.inherited()
                headline: root.headline
                description: root.description
                icon: root.iconName
                errorMessage: root.errorMessage
                scrollActions: root.scrollsActions
                content: entryBlock
                actions: actionsBlock
            }
        }

    }
}
