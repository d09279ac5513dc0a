import QtQuick
import QtQuick.Controls
import Vorla.Shell

// A menu's title in the menu bar (the bar's delegate), for a MacMenu: drawn highlighted while it
// is pressed and while its menu is open, never merely because the pointer is over it or because
// the bar last had it. One click on a title opens its menu whatever closed the last one (Escape,
// a click elsewhere, a chosen entry, a key): while its menu closes the title counts as disabled,
// so the bar forgets it as its current title even with the pointer resting on it. (Otherwise the
// bar keeps the title as current with its menus marked open: its next click would close what is
// already closed and open nothing, and a pointer passing over another title would open that
// title's menu, which the click then closes.) Its menu's title marks its mnemonic ("&File",
// MacMenuMnemonics): drawn without the mark, the letter underlined while `showsMnemonic` (Alt
// held); Alt with the letter opens the menu as a click does.
MenuBarItem {
    id: title
    objectName: "menuBarTitle"

    readonly property MacMenu ownMenu: title.menu as MacMenu
    // Whether the title shows as highlighted.
    readonly property bool lit: title.down || (title.ownMenu !== null && title.ownMenu.isOpen)

    // Whether the title's letter is drawn underlined.
    property bool showsMnemonic: false

    enabled: title.ownMenu === null || !title.ownMenu.isClosing

    // Read by its plain title, as a menu item of the bar (platform::MenuBarTitles: Qt would read
    // it as a menu bar of its own, whatever role it were given here).
    Accessible.name: MacMenuMnemonics.plain(title.text)

    contentItem: Text {
        objectName: "menuBarTitleText"
        // The title escaped, as styled text for the underline.
        text: MacMenuMnemonics.styled(title.text, title.showsMnemonic)
        textFormat: Text.StyledText
        font: title.font
        color: title.lit ? title.palette.highlightedText : title.palette.text
        verticalAlignment: Text.AlignVCenter
        Accessible.ignored: true
    }
    background: Rectangle {
        objectName: "menuBarTitleHighlight"
        implicitWidth: 20
        implicitHeight: 20
        color: title.palette.highlight
        visible: title.lit
    }
}
