import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Notes

// Asks for an okay on a suggested note ("Track this") or a suggested update of a family note
// ("Share with family"), 12 apart, inset 14, on the waiting look's card: the texts (the source
// line in Figtree Regular 12 × s; with `showsNote` the headline in Figtree Bold 17 × s; the
// change: "What changes:" and the preview, or the quoted sentence and why only it is shared, or
// the note's card line), the event line of a suggested note, then the buttons, or "This needs a
// newer version of Vorla." where the suggestion cannot be taken here. While `isWorking` the
// primary button spins and neither button reacts. Every data text is plain text.
// Inputs in order: note (a note row map), isWorking, actions (SuggestionActions), showsNote.
Item {
    id: root

    property var note: ({})
    property bool isWorking: false
    property SuggestionActions actions: null
    property bool showsNote: true

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property color primary: DesignColors.asset("primaryTextColor", root.scheme)
    readonly property color secondary: DesignColors.asset("secondaryTextColor", root.scheme)
    readonly property var face: root.note.face ?? ({})
    readonly property string change: NoteStickies.change(root.note, root.showsNote)
    readonly property bool isReadOnly: NoteStickies.isReadOnly(root.note)
    readonly property var preview: root.note.suggestion?.preview ?? null
    readonly property bool showsEvent: root.showsNote && root.note.isSuggested === true && root.note.event !== null && root.note.event !== undefined

    objectName: "suggestionCard"
    implicitWidth: 420
    implicitHeight: column.implicitHeight + 28

    WaitingCardBackground {}

    Column {
        id: column
        x: 14
        y: 14
        width: Math.max(0, root.width - 28)
        spacing: 12

        SuggestionSpeech {
            id: speech
            width: parent.width
            label: NoteStickies.spokenLabel(root.note, root.showsNote)
            combined: NoteStickies.combinedText([NoteStickies.sourceText(root.note), headline.visible ? headline.text : "",
                                                 cardLine.visible ? cardLine.text : ""])

            Text {
                id: sourceLine
                objectName: "suggestionSourceLine"
                width: parent.width
                text: NoteStickies.sourceRichText(root.note, DesignColors.asset("accent", root.scheme))
                textFormat: Text.StyledText
                wrapMode: Text.Wrap
                font: DesignKit.font("Figtree-Regular", 12 * root.s)
                color: root.secondary
                Accessible.ignored: true
            }

            Text {
                id: headline
                objectName: "suggestionHeadline"
                width: parent.width
                visible: root.showsNote
                text: root.face.cardHeadline ?? ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: DesignKit.font("Figtree-Bold", 17 * root.s)
                color: root.primary
                Accessible.ignored: true
            }

            Text {
                objectName: "suggestionChangeLine"
                width: parent.width
                visible: root.change === "preview"
                text: root.change === "preview" ? NoteStickies.changeRichText(root.note) : ""
                textFormat: Text.StyledText
                wrapMode: Text.Wrap
                font: DesignKit.font("Figtree-Regular", 15 * root.s)
                color: root.secondary
                Accessible.ignored: true
            }

            Item {
                width: 1
                height: 0
                visible: root.change === "preview"
            }

            Loader {
                objectName: "suggestionPreviewHolder"
                width: parent.width
                active: root.change === "preview"
                visible: active
                sourceComponent: SuggestionPreview {
                    preview: root.preview // qmllint disable unqualified
                }
            }

            Text {
                objectName: "suggestionQuotedChange"
                width: parent.width
                visible: root.change === "quoted"
                text: root.change === "quoted" ? NoteStickies.quotedChange(root.note) : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: DesignKit.font("Figtree-Regular", 17 * root.s)
                color: root.primary
                Accessible.ignored: true
            }

            Text {
                objectName: "suggestionQuotedWhy"
                width: parent.width
                visible: root.change === "quoted"
                text: DesignKit.localized("The note changed since this was suggested, so only this sentence is shared.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: DesignKit.font("Figtree-Regular", 13 * root.s)
                color: root.secondary
                Accessible.ignored: true
            }

            Text {
                id: cardLine
                objectName: "suggestionCardLine"
                width: parent.width
                visible: root.change === "line"
                text: root.change === "line" ? (root.face.cardLine ?? "") : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: DesignKit.font("Figtree-Regular", 17 * root.s)
                color: root.secondary
                Accessible.ignored: true
            }
        }

        Loader {
            objectName: "suggestionEventLine"
            width: parent.width
            active: root.showsEvent
            visible: active
            sourceComponent: NoteEventLineView {
                line: root.note.event // qmllint disable unqualified
                ink: root.primary // qmllint disable unqualified
                mutedInk: root.secondary // qmllint disable unqualified
            }
        }

        Text {
            objectName: "suggestionReadOnly"
            width: parent.width
            visible: root.isReadOnly
            text: DesignKit.localized("This needs a newer version of Vorla.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: DesignKit.font("Figtree-Regular", 13 * root.s)
            color: root.secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        ProminentButton {
            objectName: "suggestionAccept"
            width: parent.width
            visible: !root.isReadOnly
            title: NoteStickies.acceptTitle(root.note)
            icon: NoteStickies.acceptIcon(root.note)
            isLoading: root.isWorking
            isDisabled: root.isWorking
            capsWidth: true
            onAction: if (root.actions) root.actions.accept(root.note)
        }

        TextButton {
            objectName: "suggestionDecline"
            width: parent.width
            visible: !root.isReadOnly
            title: DesignKit.localized("Not this")
            font: DesignKit.font("Figtree-SemiBold", 17 * root.s)
            keepsKeyboard: true
            isDisabled: root.isWorking
            onAction: if (root.actions) root.actions.decline(root.note)
        }
    }
}
