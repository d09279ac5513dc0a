import QtQuick
import QtQuick.Templates as T
import LumarUI
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components

// One row of the note screen's cards: the template icon fitted into 20 × s (coloured
// `iconTint`, else `tint`), the title in Figtree SemiBold 17 × s in `tint` (plain text, wrapped,
// leading), at least 8 of space, and with `showsChevron` "ic_chevron_right" fitted into 16 × s
// in "secondaryTextColor"; 12 apart, padded 14, the full width. A click anywhere on the row or
// Return while it has the focus runs `action` once; a disabled row (its card's `enabled`) runs
// nothing. The hover wash covers the row. Read out as the title, with the hint only when given;
// the icon and the chevron are not read.
// Inputs in order: title, icon, tint, iconTint (null: none), showsChevron, accessibilityHint
// (null: none), action (a function).
Item {
    id: root

    property string title
    property string icon
    property color tint: DesignColors.asset("primaryTextColor", root.scheme)
    property var iconTint: null
    property bool showsChevron: false
    property var accessibilityHint: null
    property var action: null

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property color shownIconTint: root.iconTint !== null && root.iconTint !== undefined ? root.iconTint : root.tint
    readonly property bool hasHint: root.accessibilityHint !== null && root.accessibilityHint !== undefined

    objectName: "noteActionRow"
    activeFocusOnTab: true
    implicitWidth: label.implicitWidth + 28
    implicitHeight: label.implicitHeight + 28

    Accessible.role: Accessible.Button
    Accessible.name: root.title
    Accessible.description: root.hasHint ? root.accessibilityHint : ""
    Accessible.focusable: true
    // Qt's press action of a button calls it, the one "Press" a reader is offered (a press
    // handler beside it listed a second).
    function accessiblePressAction() {
        if (root.enabled && root.action) root.action() // qmllint disable type
    }

    Keys.onReturnPressed: event => {
        event.accepted = true;
        if (root.enabled && root.action) root.action(); // qmllint disable type
    }

    // The whole rectangle takes the click, in the plain style.
    T.AbstractButton {
        objectName: "noteActionRowButton"
        anchors.fill: parent
        focusPolicy: Qt.NoFocus
        Accessible.ignored: true
        onClicked: if (root.enabled && root.action) root.action() // qmllint disable type
    }

    Item {
        id: label
        x: 14
        y: 14
        width: root.width - 28
        height: root.height - 28
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight

        Row {
            id: row
            width: parent.width
            spacing: 12

            Image {
                id: iconImage
                objectName: "noteActionRowIcon"
                anchors.verticalCenter: parent.verticalCenter
                width: 20 * root.s
                height: 20 * root.s
                fillMode: Image.PreserveAspectFit
                cache: false
                sourceSize: Qt.size(width, height) // qmllint disable type
                source: root.icon.length > 0 ? Lumar.templateIcon(AppTheme.theme.iconSource(root.icon), root.shownIconTint) : ""
                readonly property color tint: root.shownIconTint
                Accessible.ignored: true
            }

            Text {
                id: titleText
                objectName: "noteActionRowTitle"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, row.width - iconImage.width - 12 - (root.showsChevron ? chevron.width + 12 + 8 : 8))
                text: root.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                font: DesignKit.font("Figtree-SemiBold", 17 * root.s)
                color: root.tint
                Accessible.ignored: true
            }
        }

        Image {
            id: chevron
            objectName: "noteActionRowChevron"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: root.showsChevron
            width: 16 * root.s
            height: 16 * root.s
            fillMode: Image.PreserveAspectFit
            cache: false
            sourceSize: Qt.size(width, height) // qmllint disable type
            source: Lumar.templateIcon(AppTheme.theme.iconSource("ic_chevron_right"), DesignColors.asset("secondaryTextColor", root.scheme))
            Accessible.ignored: true
        }
    }

    HoverWash {
        anchors.fill: parent
        shape: "rounded"
        radius: 0
        outset: 0
    }
}
