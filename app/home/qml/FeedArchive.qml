import QtQuick
import QtQuick.Templates as T
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Notes
import Vorla.Home

// The archive at the foot of the feed: its header, then, while open, the archived stickies.
// The header is a plain button (a click or Return toggles the archive with a spring): the
// history icon, "Archive" in Figtree Bold 15 × s, the count in Figtree Regular 15 × s and
// "secondaryTextColor", room, and the chevron turned down while open; 8 apart, 8 above and
// below, washed on hover (radius 8, 8 beyond its sides). It reads "Archive, 1 note" or
// "Archive, 2 notes", valued "Open" or "Closed". The grid of the archived stickies fades in
// and out.
// Inputs in order: feedState (the FeedViewState), keyboard.
Column {
    id: root

    property FeedViewState feedState: null
    property StickyKeyboard keyboard: null

    readonly property bool isOpen: root.feedState !== null && root.feedState.isArchiveOpen
    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property color tone: DesignColors.asset("primaryTextColor", root.scheme)

    objectName: "feedArchive"
    topPadding: 12
    spacing: 12

    T.AbstractButton {
        id: header
        objectName: "feedArchiveHeader"
        width: root.width
        implicitHeight: row.implicitHeight + 16
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: root.feedState !== null ? root.feedState.archiveSpokenName : ""
        Accessible.description: root.isOpen ? DesignKit.localized("Open") : DesignKit.localized("Closed")
        // Qt's press action of a button calls it, the one "Press" a reader is offered (a press
        // handler beside it listed a second).
        function accessiblePressAction() {
            if (root.feedState !== null) root.feedState.toggleArchive()
        }
        onClicked: if (root.feedState !== null) root.feedState.toggleArchive()
        Keys.onReturnPressed: event => { if (root.feedState !== null) root.feedState.toggleArchive(); event.accepted = true }
        Keys.onEnterPressed: event => { if (root.feedState !== null) root.feedState.toggleArchive(); event.accepted = true }

        contentItem: Item { // qmllint disable deferred-property-id
            Row {
                id: row
                y: 8
                width: parent.width
                spacing: 8

                StickyIcon {
                    objectName: "feedArchiveIcon"
                    anchors.verticalCenter: parent.verticalCenter
                    iconName: "ic_history"
                    side: 16 * root.s
                    color: root.tone
                }
                Text {
                    id: title
                    objectName: "feedArchiveTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: DesignKit.localized("Archive")
                    textFormat: Text.PlainText
                    font: DesignKit.font("Figtree-Bold", 15 * root.s)
                    color: root.tone
                    Accessible.ignored: true
                }
                Text {
                    id: count
                    objectName: "feedArchiveCount"
                    anchors.verticalCenter: parent.verticalCenter
                    text: NoteStickies.countText(root.feedState !== null ? root.feedState.archivedCount : 0)
                    textFormat: Text.PlainText
                    font: DesignKit.font("Figtree-Regular", 15 * root.s)
                    color: DesignColors.asset("secondaryTextColor", root.scheme)
                    Accessible.ignored: true
                }
                Item {
                    width: Math.max(0, row.width - 16 * root.s * 2 - title.implicitWidth - count.implicitWidth - 8 * 4)
                    height: 1
                }
                StickyIcon {
                    objectName: "feedArchiveChevron"
                    anchors.verticalCenter: parent.verticalCenter
                    iconName: "ic_chevron_right"
                    side: 16 * root.s
                    color: root.tone
                    rotation: root.isOpen ? 90 : 0
                    Behavior on rotation {
                        enabled: !Environment.reduceMotion
                        SpringAnimation { spring: 4; damping: 0.85 }
                    }
                }
            }
        }

        HoverWash {
            anchors.fill: parent
            shape: "rounded"
            radius: 8
            outset: 8
        }
    }

    NoteStickyGrid {
        id: grid
        objectName: "feedArchiveGrid"
        width: root.width
        visible: opacity > 0
        opacity: root.isOpen ? 1 : 0
        height: root.isOpen ? implicitHeight : 0
        notes: root.feedState !== null ? root.feedState.archived : [] // qmllint disable type
        keyboard: root.isOpen ? root.keyboard : null
        sticky: Component {
            FeedArchivedSticky {
                feedState: root.feedState // qmllint disable unqualified
            }
        }

        Behavior on opacity {
            enabled: !Environment.reduceMotion
            NumberAnimation { duration: 200 }
        }
    }
}
