import QtQuick
import QtQuick.Templates as T
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components

// One selectable row of a catalogue list: the caller's logo, then the title (Figtree SemiBold
// 17 × s, "primaryTextColor", as many lines as it needs) over the optional subtitle (Figtree
// Regular 15 × s, "accent" when active, else "secondaryTextColor", at most 2 lines) 4 apart,
// 14 from the logo, then at least 8 of space; 14 of padding, the full width, on glass in a
// rounded rectangle of 16. A selected row wears the selection ring ("primaryTextColor" at 12 %
// inside an "accent" line of 2), which lets clicks and hover through. The whole rectangle is
// one plain button running `action`, with the row hover wash (radius 16, inset 0). Spoken as
// "title, subtitle" (the title alone without a subtitle), selected when selected.
// Inputs in order: title, subtitle, isActive, isSelected, action, logo (and takesKeyboardOnClick).
Item {
    id: root

    property string title
    property var subtitle: null
    property bool isActive: false
    property bool isSelected: false
    property var action: null
    property Component logo: null
    // The hint spoken after the label, for rows that name what a click does.
    property string accessibilityHint
    // Whether a click gives the row the keyboard (as a button's press does), or leaves it where it
    // is for what the row opens to take (Tab and the arrows still reach the row).
    property bool takesKeyboardOnClick: true

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property bool hasSubtitle: root.subtitle !== null && root.subtitle !== undefined

    objectName: "catalogRow"
    width: parent ? parent.width : implicitWidth
    implicitWidth: 28 + logoView.width + 14 + Math.max(titleText.implicitWidth, root.hasSubtitle ? subtitleText.implicitWidth : 0) + 8
    implicitHeight: 28 + Math.max(logoView.height, texts.height)

    ControlGlassSurface {
        objectName: "catalogRowGlass"
        anchors.fill: parent
        radius: 16
        enabled: false
    }

    T.AbstractButton {
        id: button
        objectName: "catalogRowButton"
        anchors.fill: parent
        padding: 0
        hoverEnabled: true
        background: null
        focusPolicy: root.takesKeyboardOnClick ? Qt.StrongFocus : Qt.TabFocus
        Accessible.role: Accessible.Button
        Accessible.name: root.hasSubtitle ? root.title + ", " + root.subtitle : root.title
        Accessible.description: root.accessibilityHint
        Accessible.selectable: true
        Accessible.selected: root.isSelected
        onClicked: {
            // `action` is the caller's function, when there is one.
            if (typeof root.action === "function") root.action() // qmllint disable type
        }

        // The template brings no content of its own to defer to.
        contentItem: Item { // qmllint disable deferred-property-id
            id: body
            objectName: "catalogRowBody"

            Loader {
                id: logoView
                objectName: "catalogRowLogo"
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: root.logo
            }

            // The title and subtitle stand at bound places, not in a positioner: a positioner
            // sizes itself when it is next polished, after the row is made, so a row made in a
            // list stood at the logo's height until then and grew under the rows next to it.
            Item {
                id: texts
                objectName: "catalogRowTexts"
                x: logoView.x + logoView.width + 14
                width: Math.max(0, body.width - texts.x - 8 - 14)
                height: titleText.height + (root.hasSubtitle ? 4 + subtitleText.height : 0)
                anchors.verticalCenter: parent.verticalCenter

                Text {
                    id: titleText
                    objectName: "catalogRowTitle"
                    width: texts.width
                    text: root.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: DesignKit.font("Figtree-SemiBold", 17 * root.s)
                    color: DesignColors.asset("primaryTextColor", root.scheme)
                    Accessible.ignored: true
                }

                Text {
                    id: subtitleText
                    objectName: "catalogRowSubtitle"
                    y: titleText.height + 4
                    width: texts.width
                    visible: root.hasSubtitle
                    text: root.hasSubtitle ? root.subtitle : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font: DesignKit.font("Figtree-Regular", 15 * root.s)
                    color: DesignColors.asset(root.isActive ? "accent" : "secondaryTextColor", root.scheme)
                    Accessible.ignored: true
                }
            }
        }
    }

    // Declared after the button, so drawn over it; plain rectangles take no input.
    Rectangle {
        objectName: "catalogSelectionRing"
        anchors.fill: parent
        visible: root.isSelected
        radius: 16
        color: DesignKit.withOpacity(DesignColors.asset("primaryTextColor", root.scheme), 0.12)
        border.width: 2
        border.color: DesignColors.asset("accent", root.scheme)
    }

    MacRowHover {
        objectName: "catalogRowHover"
        anchors.fill: parent
        cornerRadius: 16
        inset: 0
    }
}
