import QtQuick

// The main window's chrome for the content that carries it (the feed, the window's root, the
// chat screen and the focused note): the window's title is the product's name, "Vorla", taken
// as it is (never localised); the toolbar shows no title item and no background of its own,
// which this desktop's window, without a toolbar, holds already. It shows nothing.
Item {
    id: root

    readonly property string title: "Vorla"
    readonly property bool showsToolbarTitle: false
    readonly property bool showsToolbarBackground: false
    readonly property var shownIn: root.Window.window

    objectName: "macWindowChrome"
    width: 0
    height: 0
    visible: false

    onShownInChanged: if (root.shownIn) root.shownIn.title = root.title
    Component.onCompleted: if (root.shownIn) root.shownIn.title = root.title
}
