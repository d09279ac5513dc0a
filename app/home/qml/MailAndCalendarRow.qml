import QtQuick
import QtQuick.Templates as T
import LumarUI
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Connectors

// The empty home's offer to connect mail and calendar: the Google Calendar and Gmail logos
// (32 each whatever the text size, 4 apart), 12 on "Calendar and email" (Figtree SemiBold
// 17 × s) over its description (Figtree Regular 15 × s, "secondaryTextColor", wrapped), at least
// 8 of space and the chevron "ic_chevron_right" (16 × s); padded 14, the full width, on a
// "foregroundColor" card (radius 16, a black shadow at 8 %, 4, 2 down) with the hover wash over
// it. A click anywhere on the card, its blank parts too, runs `action` once; Return or Space
// while it has the focus does the same. Read as one button, its title and description, with the
// hint "Opens Connectors".
// Inputs in order: action (a function without arguments).
Item {
    id: root

    property var action: null

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property string title: qsTr("Calendar and email")
    readonly property string description: qsTr("Connect Google Calendar and Gmail, and Vorla suggests notes as things come in.")

    objectName: "mailAndCalendarRow"
    activeFocusOnTab: true
    implicitWidth: 400
    implicitHeight: Math.max(logos.height, texts.implicitHeight, chevron.height) + 28

    Accessible.role: Accessible.Button
    Accessible.name: root.title + ", " + root.description
    Accessible.description: qsTr("Opens Connectors")
    Accessible.focusable: true
    // Qt's press action of a button calls it, the one "Press" a reader is offered (a press
    // handler beside it listed a second).
    function accessiblePressAction() {
        if (root.action) root.action() // qmllint disable type
    }

    Keys.onReturnPressed: event => {
        event.accepted = true;
        if (root.action) root.action(); // qmllint disable type
    }
    Keys.onSpacePressed: event => {
        event.accepted = true;
        if (root.action) root.action(); // qmllint disable type
    }

    RoundedCard {
        anchors.fill: parent
        cornerRadius: 16
    }

    // The whole rectangle takes the click, in the plain style.
    T.AbstractButton {
        objectName: "mailAndCalendarButton"
        anchors.fill: parent
        focusPolicy: Qt.NoFocus
        Accessible.ignored: true
        onClicked: if (root.action) root.action() // qmllint disable type
    }

    Row {
        id: logos
        objectName: "mailAndCalendarLogos"
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Accessible.ignored: true

        ConnectorLogo {
            objectName: "mailAndCalendarCalendarLogo"
            url: ConnectorLogos.serviceUrl("/api/googlecalendar")
            size: 32
            showsPlaceholder: false
            placeholderTint: DesignColors.asset("secondaryTextColor", root.scheme)
        }

        ConnectorLogo {
            objectName: "mailAndCalendarMailLogo"
            url: ConnectorLogos.serviceUrl("/api/gmail")
            size: 32
            showsPlaceholder: false
            placeholderTint: DesignColors.asset("secondaryTextColor", root.scheme)
        }
    }

    Column {
        id: texts
        objectName: "mailAndCalendarTexts"
        readonly property real room: root.width - 28 - logos.width - 12 - 8 - chevron.width
        x: logos.x + logos.width + 12
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, Math.min(Math.max(titleText.implicitWidth, descriptionText.implicitWidth), texts.room))
        spacing: 4
        Accessible.ignored: true

        Text {
            id: titleText
            objectName: "mailAndCalendarTitle"
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: DesignKit.font("Figtree-SemiBold", 17 * root.s)
            color: DesignColors.asset("primaryTextColor", root.scheme)
            Accessible.ignored: true
        }

        Text {
            id: descriptionText
            objectName: "mailAndCalendarDescription"
            width: parent.width
            text: root.description
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: DesignKit.font("Figtree-Regular", 15 * root.s)
            color: DesignColors.asset("secondaryTextColor", root.scheme)
            Accessible.ignored: true
        }
    }

    // The flexible space between the texts and the chevron (at least 8).
    Item {
        objectName: "mailAndCalendarSpace"
        x: texts.x + texts.width
        width: Math.max(8, chevron.x - x)
        height: root.height
    }

    Image {
        id: chevron
        objectName: "mailAndCalendarChevron"
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 16 * root.s
        height: 16 * root.s
        fillMode: Image.PreserveAspectFit
        cache: false
        sourceSize: Qt.size(width, height) // qmllint disable type
        source: Lumar.templateIcon(AppTheme.theme.iconSource("ic_chevron_right"), DesignColors.asset("secondaryTextColor", root.scheme))
        Accessible.ignored: true
    }

    HoverWash {
        anchors.fill: parent
        shape: "rounded"
        radius: 16
        outset: 0
    }
}
