import QtQuick

// The main window's chrome for the content that carries it: the window's title is the product's
// name, "Vorla", taken as it is (this window has no toolbar of its own to hide). It shows nothing.
Item {
    id: root

    objectName: "macWindowChrome"
    width: 0
    height: 0
    visible: false

    readonly property var shownIn: root.Window.window

    onShownInChanged: if (root.shownIn) root.shownIn.title = "Vorla"
    Component.onCompleted: if (root.shownIn) root.shownIn.title = "Vorla"
}
