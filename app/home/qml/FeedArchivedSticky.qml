import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import LumarUI
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Notes
import Vorla.Home

// An archived note's sticky: the sticky at 55 % that opens the note, lifted on hover, read as
// the sticky's spoken text with the hint "Opens the archived note"; a right click opens the
// menu "Bring back" ("ic_refresh_cw"), which brings the note back, as its one accessibility
// action does.
// With `heard` false a reader meets none of it (its grid's key focus lies over it and speaks for
// it).
// Inputs in order: note (a note row map), feedState (the FeedViewState); heard.
T.AbstractButton {
    id: root

    property var note: ({})
    property FeedViewState feedState: null
    property bool heard: true

    readonly property string bringBackTitle: DesignKit.localized("Bring back")
    readonly property var accessibilityActions: [root.bringBackTitle]
    readonly property alias menu: menu

    objectName: "feedArchivedSticky"
    implicitWidth: sticky.implicitWidth
    implicitHeight: sticky.implicitHeight
    focusPolicy: Qt.NoFocus
    Accessible.role: Accessible.Button
    Accessible.ignored: !root.heard
    Accessible.name: NoteStickies.accessibilityText(root.note)
    Accessible.description: DesignKit.localized("Opens the archived note")
    onClicked: if (root.feedState !== null) root.feedState.openNote(root.note.id)

    contentItem: Item { // qmllint disable deferred-property-id
        NoteStickyView {
            id: sticky
            objectName: "feedArchivedStickyView"
            anchors.fill: parent
            opacity: 0.55
            note: root.note
        }
    }

    StickyHover {}

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: eventPoint => menu.popup(eventPoint.position.x, eventPoint.position.y)
    }

    Menu {
        id: menu
        objectName: "bringBackMenu"

        MenuItem {
            id: item
            objectName: "bringBackItem"
            readonly property color tone: DesignColors.asset("primaryTextColor", Environment.colorScheme)
            text: root.bringBackTitle
            onTriggered: if (root.feedState !== null) root.feedState.restore(root.note.id)

            contentItem: Row { // qmllint disable deferred-property-id
                spacing: 8

                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16 * MacTextSize.scale
                    height: width
                    fillMode: Image.PreserveAspectFit
                    cache: false
                    sourceSize: Qt.size(width, height) // qmllint disable type
                    source: Lumar.templateIcon(AppTheme.theme.iconSource("ic_refresh_cw"), item.tone)
                }

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.bringBackTitle
                    textFormat: Text.PlainText
                    font: DesignKit.font("Figtree-Regular", 14 * MacTextSize.scale)
                    color: item.tone
                    Accessible.ignored: true
                }
            }
        }
    }
}
