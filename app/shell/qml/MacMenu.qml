import QtQuick
import QtQuick.Controls

// A menu of the menu bar whose entries are laid out once it first opens: until then they are
// not placed in its list (their keys work all the same). From then on the menu is as wide as its
// widest entry (an entry's title, the gap and its key, as the entry measures itself), also when
// an entry's title or key changes later. Its title in the bar is a MacMenuBarItem, which reads
// `isOpen` and `isClosing`. However it closes (Escape, a click elsewhere or on its title, an
// entry), the keyboard goes back to what had it when the menu opened, unless something else took
// it meanwhile (an entry that opens a sheet or a field); moving along the bar by Left or Right,
// it never goes back in between. As the style's menu otherwise.
Menu {
    id: menu

    // Whether the menu has been open: from then on its entries are in its list.
    property bool shownOnce: false
    // Whether the menu is open: from its aboutToShow to its aboutToHide.
    property bool isOpen: false
    // Whether the menu is on its way out: from its aboutToHide until it is closed. These
    // handlers run before those of the menu bar, which reads the title as the menu goes.
    property bool isClosing: false
    // What had the keyboard as the menu opened, and its window. From another menu (the keys
    // moving along the bar): the text the window last edited, when it keeps one.
    property Item keyboardBefore: null
    property Window windowOpenedIn: null
    onAboutToShow: {
        menu.movesOnByKeys = false
        menu.shownOnce = true
        menu.isClosing = false
        menu.isOpen = true
        const window = menu.parent ? menu.parent.Window.window : null
        const holder = window ? window.activeFocusItem : null
        menu.windowOpenedIn = window
        if (holder !== null && !menu.isInMenus(holder))
            menu.keyboardBefore = holder
        else
            menu.keyboardBefore = window ? (window.editedText ?? null) : null
    }
    onAboutToHide: {
        menu.isOpen = false
        menu.isClosing = true
    }
    onClosed: {
        menu.isClosing = false
        menu.movesOnByKeys = false
        menu.giveKeyboardBack()
    }
    // Whether Left or Right is moving the bar on to the next menu (set by the platform's menu
    // keys as the key comes), which then closes this one before it opens the next: closing ends a frame later, when the next menu holds the keyboard,
    // and Qt hands the keyboard on to it rather than back to the window's content (which would
    // take it, and be announced, in between). Any other close ends at once.
    property bool movesOnByKeys: false
    // Only then: a menu with any exit transition closes later, also when disabled.
    exit: menu.movesOnByKeys ? closingLater : null
    readonly property Transition closingLater: Transition {
        NumberAnimation { property: "opacity"; to: 0; duration: 1 }
    }

    // Whether `item` lies in a popup of the window's overlay (this menu or another) or in the bar.
    function isInMenus(item: Item): bool {
        for (let at = item; at !== null; at = at.parent) {
            if (at instanceof MenuBar || at instanceof MenuBarItem || at === Overlay.overlay)
                return true
        }
        return false
    }
    // Whether `item` is the menu bar, one of its titles, or this menu's own popup or lies in it.
    function isOurs(item: Item): bool {
        for (let at = item; at !== null; at = at.parent) {
            if (at instanceof MenuBar || at instanceof MenuBarItem || at === menu.contentItem)
                return true
        }
        for (let at = menu.contentItem; at !== null && at !== Overlay.overlay; at = at.parent) {
            if (at === item)
                return true
        }
        return false
    }
    // The keyboard back to what had it, once the menu has closed and once what closed it (a
    // click on its title, which the bar then takes) is done; not when something else took it.
    function giveKeyboardBack() {
        const window = menu.windowOpenedIn
        const before = menu.keyboardBefore
        menu.windowOpenedIn = null
        menu.keyboardBefore = null
        const giveBack = () => {
            // Later, the menu may be gone with its window (Window > Close).
            if (menu === null || window === null || before === null || menu.visible)
                return
            if (!before.visible || !before.enabled || before.Window.window !== window)
                return
            const now = window.activeFocusItem
            if (now === before || (now !== null && now !== window.contentItem && !menu.isOurs(now)))
                return
            before.forceActiveFocus(Qt.PopupFocusReason)
        }
        giveBack()
        Qt.callLater(giveBack)
    }

    // The widest entry's own width; none until the menu has been open (an entry not yet drawn
    // measures nothing).
    readonly property real widestEntry: {
        if (!menu.shownOnce)
            return 0
        let widest = 0
        for (let i = 0; i < menu.count; ++i) {
            const entry = menu.itemAt(i)
            if (entry !== null)
                widest = Math.max(widest, entry.implicitWidth)
        }
        return widest
    }

    contentItem: ListView {
        implicitWidth: menu.widestEntry
        implicitHeight: contentHeight
        model: menu.shownOnce ? menu.contentModel : null
        interactive: Window.window ? contentHeight + menu.topPadding + menu.bottomPadding > Window.window.height
                                   : false
        clip: true
        currentIndex: menu.currentIndex

        ScrollIndicator.vertical: ScrollIndicator { Accessible.ignored: true }
    }
}
