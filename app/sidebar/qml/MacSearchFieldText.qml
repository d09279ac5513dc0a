import QtQuick
import QtQuick.Templates as T
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Sidebar

// The sidebar's search text: a frameless text field tagged as the window's search field, with the
// placeholder and spoken name "Search chats" and its text kept 4 points clear of the trailing
// edge. `text` is pushed into the field whenever it changes (a text the sidebar clears empties the
// field, even while it is edited); every edit goes out through `textEdited`. `isFocused` reports
// whether it is being edited; each change of `focusRequest` after creation takes the focus a
// main turn later (dropped while outside a window).
// Inputs in order: text, isFocused (out), focusRequest.
T.TextField {
    id: root
    objectName: "macSearchFieldText"

    property int focusRequest: 0
    readonly property bool isFocused: root.activeFocus
    readonly property int scheme: Environment.colorScheme
    signal searchTextEdited(string text)

    KeyLoop.role: KeyLoop.Search
    padding: 0
    leftPadding: 0
    rightPadding: 4
    implicitWidth: 120
    implicitHeight: Math.max(root.contentHeight, placeholder.implicitHeight)
    verticalAlignment: Text.AlignVCenter
    font: DesignKit.font("Figtree-Regular", 15 * MacTextSize.scale)
    color: DesignColors.asset("primaryTextColor", root.scheme)
    selectionColor: DesignKit.withOpacity(DesignColors.asset("accent", root.scheme), 0.35)
    selectedTextColor: DesignColors.asset("primaryTextColor", root.scheme)
    // Drawn below, never given to the template (which would make it the field's description): a
    // reader hears the field by its name alone.
    readonly property string placeholder: qsTr("Search chats")
    Accessible.role: Accessible.EditableText
    Accessible.name: qsTr("Search chats")

    Text {
        id: placeholder
        objectName: "searchFieldPlaceholder"
        x: root.leftPadding
        width: root.width - root.leftPadding - root.rightPadding
        height: root.height
        visible: root.length === 0 && root.preeditText.length === 0
        text: root.placeholder
        textFormat: Text.PlainText
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        font: root.font
        color: DesignColors.asset("secondaryTextColor", root.scheme)
        Accessible.ignored: true
    }

    LumarTextMenu { }

    MacSearchFieldFocus {
        target: root
        request: root.focusRequest
    }

    onTextEdited: root.searchTextEdited(root.text)
}
