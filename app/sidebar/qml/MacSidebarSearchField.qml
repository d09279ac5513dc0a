import QtQuick
import QtQuick.Window
import PlatformUI
import Vorla.DesignKit
import Vorla.Sidebar

// The sidebar's search field: MacSearchFieldText 4 points in from both sides, 36 points tall, on
// the control glass in a capsule (it reacts to pointer and press). While the field is being
// edited in the active window a 3-point capsule ring in "accent" (the application's focus
// colour) lies over it, taking no input.
// Inputs in order: text, isFocused (out), focusRequest.
Item {
    id: root
    objectName: "macSidebarSearchField"

    property string text
    property int focusRequest: 0
    readonly property bool isFocused: field.isFocused
    readonly property bool showsRing: field.isFocused && root.Window.active
    signal textEdited(string text)

    implicitWidth: 200
    implicitHeight: 36

    MacControlGlass {
        objectName: "searchFieldGlass"
        anchors.fill: parent
        hovered: hover.hovered
        pressed: tap.pressed
    }

    MacSearchFieldText {
        id: field
        x: 4
        width: root.width - 8
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        focusRequest: root.focusRequest
        onSearchTextEdited: (text) => root.textEdited(text)
    }

    HoverHandler { id: hover }
    TapHandler { id: tap }

    Rectangle {
        objectName: "searchFieldRing"
        anchors.fill: parent
        visible: root.showsRing
        enabled: false
        radius: root.height / 2
        color: "transparent"
        border.color: DesignColors.asset("accent", Environment.colorScheme)
        border.width: 3
    }
}
