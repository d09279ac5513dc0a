import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.ChatList

// The search's status: while searching a small spinner and "Searching messages…" (Figtree
// Regular 13 × s, "secondaryTextColor"), inset 4 (`sideInset`) at the sides; otherwise "No
// matches" (Figtree Bold 17 × s) above "Nothing in your chats mentions “<query>”." (Figtree
// Regular 17 × s, "secondaryTextColor"), centred across the width, padded 40 above and below.
// Inputs in order: query, isSearching.
Item {
    id: root

    property string query
    property bool isSearching: false
    property real sideInset: 4

    readonly property real s: MacTextSize.scale
    readonly property color secondary: DesignColors.asset("secondaryTextColor", Environment.colorScheme)

    objectName: "searchStatusRow"
    implicitWidth: 320
    implicitHeight: root.isSearching ? searching.implicitHeight : notice.implicitHeight + 80

    Row {
        id: searching
        objectName: "searchingLine"
        visible: root.isSearching
        x: root.sideInset
        spacing: 8
        Accessible.role: Accessible.StaticText
        Accessible.name: searchingText.text

        BusyIndicator {
            anchors.verticalCenter: parent.verticalCenter
            running: root.isSearching
            width: 16
            height: 16
            palette.dark: root.secondary
            Accessible.ignored: true
        }
        Text {
            id: searchingText
            objectName: "searchingText"
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Searching messages…")
            textFormat: Text.PlainText
            font: DesignKit.font("Figtree-Regular", 13 * root.s)
            color: root.secondary
            Accessible.ignored: true
        }
    }

    Column {
        id: notice
        objectName: "noMatchesNotice"
        visible: !root.isSearching
        y: 40
        width: root.width
        spacing: 4

        Text {
            objectName: "noMatchesTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("No matches")
            textFormat: Text.PlainText
            font: DesignKit.font("Figtree-Bold", 17 * root.s)
            color: DesignColors.asset("primaryTextColor", Environment.colorScheme)
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "noMatchesDescription"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: ChatList.noMatchesDescription(root.query)
            textFormat: Text.PlainText
            font: DesignKit.font("Figtree-Regular", 17 * root.s)
            color: root.secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
