import QtQuick
import QtQuick.Controls

// A menu of the menu bar whose entries are laid out once it first opens: until then they are
// not placed in its list (their keys work all the same). From then on the menu is as wide as its
// widest entry (an entry's title, the gap and its key, as the entry measures itself), also when
// an entry's title or key changes later. Its title in the bar is a MacMenuBarItem, which reads
// `isOpen` and `isClosing`. As the style's menu otherwise.
Menu {
    id: menu

    // Whether the menu has been open: from then on its entries are in its list.
    property bool shownOnce: false
    // Whether the menu is open: from its aboutToShow to its aboutToHide.
    property bool isOpen: false
    // Whether the menu is on its way out: from its aboutToHide until it is closed. These
    // handlers run before those of the menu bar, which reads the title as the menu goes.
    property bool isClosing: false
    onAboutToShow: {
        menu.shownOnce = true
        menu.isClosing = false
        menu.isOpen = true
    }
    onAboutToHide: {
        menu.isOpen = false
        menu.isClosing = true
    }
    onClosed: menu.isClosing = false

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

        ScrollIndicator.vertical: ScrollIndicator {}
    }
}
