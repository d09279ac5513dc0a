import QtQuick
import QtQuick.Templates as T
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Links
import Vorla.Notes

// A date or place of a note's body as a chip: the icon ("ic_map_pin", "ic_clock" for a timed
// moment, else "ic_calendar"; 16 × s, "secondaryTextColor") and the chip text verbatim (Figtree
// Regular 13 × s, "primaryTextColor", wrapped), 4 apart, 8 inside at the sides and 4 above and
// below, on "borderColorSubtle" with 6-point corners. A place with an address to open, where
// `isOpenable`, opens it through the maps chooser ("Opens in Maps"); otherwise the chip is
// read as its spoken text and takes no clicks.
// Inputs in order: block ({kind: "when" or "place", text, address, label, moment}), isOpenable.
Item {
    id: root

    property var block: ({})
    property bool isOpenable: false
    // The width the chip may take at most; its text wraps beyond it.
    property real maximumWidth: 10000

    readonly property real s: MacTextSize.scale
    readonly property string placeURL: NoteWords.chipPlaceURL(root.block)
    readonly property bool opens: root.isOpenable && root.placeURL.length > 0

    objectName: "noteBodyChip"
    implicitWidth: face.implicitWidth
    implicitHeight: face.implicitHeight
    Accessible.role: root.opens ? Accessible.Link : Accessible.StaticText
    Accessible.name: NoteWords.chipSpokenText(root.block)
    Accessible.description: root.opens ? DesignKit.localized("Opens in Maps") : ""

    MapsChooser {
        id: chooser
        anchors.fill: parent

        T.AbstractButton {
            id: link
            objectName: "noteBodyChipLink"
            anchors.fill: parent
            enabled: root.opens
            Accessible.ignored: true
            onClicked: NoteWords.openUrl(link, root.placeURL)
        }
    }

    Rectangle {
        id: face
        objectName: "noteBodyChipFace"
        implicitWidth: row.implicitWidth + 16
        implicitHeight: row.implicitHeight + 8
        width: implicitWidth
        height: implicitHeight
        radius: 6
        color: DesignColors.asset("borderColorSubtle", Environment.colorScheme)

        Row {
            id: row
            x: 8
            y: 4
            spacing: 4

            Image {
                objectName: "noteBodyChipIcon"
                property string iconName: NoteWords.chipIcon(root.block)
                anchors.verticalCenter: parent.verticalCenter
                width: 16 * root.s
                height: 16 * root.s
                fillMode: Image.PreserveAspectFit
                cache: false
                sourceSize: Qt.size(width, height) // qmllint disable type
                source: Lumar.templateIcon(AppTheme.theme.iconSource(iconName),
                                           DesignColors.asset("secondaryTextColor", Environment.colorScheme))
                Accessible.ignored: true
            }

            Text {
                objectName: "noteBodyChipText"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, Math.max(0, root.maximumWidth - 16 - 16 * root.s - 4))
                text: NoteWords.chipText(root.block)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: DesignKit.font("Figtree-Regular", 13 * root.s)
                color: DesignColors.asset("primaryTextColor", Environment.colorScheme)
                Accessible.ignored: true
            }
        }
    }
}
