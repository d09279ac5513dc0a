import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Notes

// A note as it will read after a suggested update, 12 apart, inset 12, on "backgroundColor"
// in a rounded rectangle of 16: its event line, its body (part blocks show their rows in place,
// never worked) and the parts the body does not place, read-only.
// Inputs in order: preview ({body, parts, event}).
Item {
    id: root

    property var preview: ({})

    readonly property int scheme: Environment.colorScheme
    readonly property var body: root.preview.body ?? []
    readonly property var parts: root.preview.parts ?? []
    readonly property var unplaced: NoteStickies.unplacedParts(root.body, root.parts)

    objectName: "suggestionPreview"
    implicitWidth: 360
    implicitHeight: column.implicitHeight + 24

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: DesignColors.asset("backgroundColor", root.scheme)
    }

    // The parts object is no visual child; its callbacks come from its C++ base.
    // qmllint disable property type
    NoteBodyParts {
        id: readOnlyParts
        rows: root.parts
        isToggleEnabled: false
        answer: (part, text) => false
    }
    // qmllint enable property type

    Column {
        id: column
        x: 12
        y: 12
        width: Math.max(0, root.width - 24)
        spacing: 12

        Loader {
            width: parent.width
            active: root.preview.event !== null && root.preview.event !== undefined
            visible: active
            sourceComponent: NoteEventLineView {
                line: root.preview.event // qmllint disable unqualified
                ink: DesignColors.asset("primaryTextColor", root.scheme) // qmllint disable unqualified
                mutedInk: DesignColors.asset("secondaryTextColor", root.scheme) // qmllint disable unqualified
            }
        }

        NoteBodyView {
            objectName: "suggestionPreviewBody"
            width: parent.width
            model: root.body
            isFull: false
            parts: readOnlyParts
        }

        Loader {
            width: parent.width
            active: root.unplaced.length > 0
            visible: active
            sourceComponent: NotePartsView {
                objectName: "suggestionPreviewParts"
                parts: root.unplaced // qmllint disable unqualified
                moreOpen: 0
                isToggleEnabled: false
                actions: null
                isInPlace: false
            }
        }
    }
}
