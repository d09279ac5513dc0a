import QtQuick
import QtQuick.Controls

// A menu of the menu bar whose entries are laid out once it first opens: until then they are
// not placed in its list (their keys work all the same). As the style's menu otherwise.
Menu {
    id: menu

    // Whether the menu has been open: from then on its entries are in its list.
    property bool shownOnce: false
    onAboutToShow: menu.shownOnce = true

    contentItem: ListView {
        implicitHeight: contentHeight
        model: menu.shownOnce ? menu.contentModel : null
        interactive: Window.window ? contentHeight + menu.topPadding + menu.bottomPadding > Window.window.height
                                   : false
        clip: true
        currentIndex: menu.currentIndex

        ScrollIndicator.vertical: ScrollIndicator {}
    }
}
