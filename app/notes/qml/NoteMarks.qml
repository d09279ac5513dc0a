import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Notes

// The marks of a note on wrapping lines, 8 apart, centred in a line: the audience chip, then
// "Pinned" ("secondaryTextColor" on clear, "ic_pin") for a pinned note and "New" ("accent" on
// "accent" at 15 %) for a new one.
// Inputs in order: note (a note row map).
FlowLayout {
    id: root

    property var note: ({})

    readonly property int scheme: Environment.colorScheme

    objectName: "noteMarks"
    spacing: 8
    verticalAlignment: Qt.AlignVCenter

    NoteAudienceChip {
        isFamily: root.note.isFamily === true
    }

    SmallChip {
        objectName: "notePinnedChip"
        visible: root.note.isPinned === true
        text: DesignKit.localized("Pinned")
        foregroundColor: DesignColors.asset("secondaryTextColor", root.scheme)
        backgroundColor: "transparent"
        icon: "ic_pin"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    SmallChip {
        objectName: "noteNewChip"
        visible: root.note.isNew === true
        text: DesignKit.localized("New")
        foregroundColor: DesignColors.asset("accent", root.scheme)
        backgroundColor: DesignKit.withOpacity(DesignColors.asset("accent", root.scheme), 0.15)
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
