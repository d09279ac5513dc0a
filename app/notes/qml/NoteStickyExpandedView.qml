import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Notes

// The opened note, 12 apart: the top row (emoji 34 × s, hidden from assistive technologies)
// with 4 below it, the headline of a written cover (Figtree SemiBold 20 × s, the note ink, a
// heading) and the detail (Figtree Regular 15 × s, the muted ink), 4 apart; the event line;
// the whole body with its parts in place; the parts it does not place; the when line of a note
// that is no event; the marks. No line limits. The part callbacks go unchanged to the body and
// the parts list.
// Inputs in order: detail ({note, body}), isToggleEnabled, onToggle (function(part)),
// onAnswerPart (function(part, text) returning whether it was taken).
Item {
    id: root

    property var detail: ({})
    property bool isToggleEnabled: false
    property var onToggle: null
    property var onAnswerPart: null

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property var note: root.detail.note ?? ({})
    readonly property var face: root.note.face ?? ({})
    readonly property var cover: root.face.cover ?? ({})
    readonly property var body: root.detail.body ?? []
    readonly property var parts: root.note.parts ?? []
    readonly property var unplaced: NoteStickies.unplacedParts(root.body, root.parts)
    readonly property string whenText: root.face.isEvent === true ? "" : NoteStickies.whenText(root.note)
    readonly property color ink: DesignColors.fixed("noteText", root.scheme)
    readonly property color mutedInk: DesignColors.fixed("noteSecondaryText", root.scheme)

    objectName: "noteStickyExpandedView"
    implicitWidth: 480
    implicitHeight: column.implicitHeight

    // The parts object is no visual child; its callbacks come from its C++ base.
    // qmllint disable property type
    NoteBodyParts {
        id: bodyParts
        rows: root.parts
        isToggleEnabled: root.isToggleEnabled
        toggle: root.onToggle ?? undefined
        answer: root.onAnswerPart ?? undefined
    }
    // qmllint enable property type

    Column {
        id: column
        width: root.width
        spacing: 12

        Column {
            objectName: "noteExpandedHeader"
            width: parent.width
            spacing: 4

            NoteStickyTop {
                width: parent.width
                note: root.note
                emojiSize: 34 * root.s
                Accessible.ignored: true
            }

            Item {
                width: 1
                height: 0
            }

            Text {
                objectName: "noteExpandedHeadline"
                width: parent.width
                visible: root.face.isWritten === true
                text: root.cover.headline ?? ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: DesignKit.font("Figtree-SemiBold", 20 * root.s)
                color: root.ink
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            Text {
                objectName: "noteExpandedDetail"
                width: parent.width
                visible: root.cover.detail !== null && root.cover.detail !== undefined
                text: root.cover.detail ?? ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: DesignKit.font("Figtree-Regular", 15 * root.s)
                color: root.mutedInk
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Loader {
            objectName: "noteExpandedEvent"
            width: parent.width
            active: root.note.event !== null && root.note.event !== undefined
            visible: active
            sourceComponent: NoteEventLineView {
                line: root.note.event // qmllint disable unqualified
                ink: root.ink // qmllint disable unqualified
                mutedInk: root.mutedInk // qmllint disable unqualified
            }
        }

        NoteBodyView {
            objectName: "noteExpandedBody"
            width: parent.width
            model: root.body
            isFull: true
            parts: bodyParts
            lineLimit: 0
        }

        Loader {
            objectName: "noteExpandedParts"
            width: parent.width
            active: root.unplaced.length > 0
            visible: active
            sourceComponent: NotePartsView {
                parts: root.unplaced // qmllint disable unqualified
                moreOpen: 0
                isToggleEnabled: root.isToggleEnabled // qmllint disable unqualified
                actions: bodyParts // qmllint disable unqualified
                isInPlace: false
            }
        }

        NoteStickyWhen {
            visible: root.whenText.length > 0
            text: root.whenText
            color: root.cover.color ?? "yellow"
            isEvent: false
        }

        NoteMarks {
            width: parent.width
            note: root.note
        }
    }
}
