import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Links
import Vorla.Markdown
import Vorla.Notes

// One block of a note's body by its kind: a paragraph, a countdown (NoteCountdownView), a quote
// (NoteQuoteView) or a Markdown passage (MarkdownText on paper); chips and parts are the body's
// and draw nothing here. A paragraph is its text verbatim; a lead one that is no detail is a
// heading (Figtree SemiBold 20 × s in a full body, 17 × s in a preview), any other Figtree
// Regular 17 × s; details in "secondaryTextColor". In a full body (`isFull`) paragraphs carry
// their links (each a Tab stop read as a link, TextLinkStops) and, like quotes, can be selected,
// and postal addresses in paragraphs and Markdown ask for a maps application; a preview is plain
// and inert. `lineLimit` (0: none)
// shortens paragraphs only.
// Inputs in order: block (a map of NoteBodyBlock's fields), isLead, isFull, lineLimit.
Item {
    id: root

    property var block: ({})
    property bool isLead: false
    property bool isFull: false
    property int lineLimit: 0

    readonly property real s: MacTextSize.scale
    readonly property string face: NoteWords.blockFace(root.block)
    readonly property var paragraph: NoteWords.paragraphStyle(root.block, root.isLead, root.isFull)
    readonly property var blockFont: DesignKit.font(root.paragraph.face, root.paragraph.points * root.s)
    readonly property color blockColor: DesignColors.asset(root.paragraph.colorName, Environment.colorScheme)

    objectName: "noteBodyBlockView"
    implicitWidth: shown.implicitWidth
    implicitHeight: shown.implicitHeight

    Loader {
        id: shown
        width: root.width
        sourceComponent: root.face === "paragraph" ? (root.isFull ? fullParagraph : previewParagraph)
                         : root.face === "countdown" ? countdown
                         : root.face === "quote" ? quote
                         : root.face === "markdown" ? (root.isFull ? fullMarkdown : previewMarkdown)
                         : null
    }

    // qmllint disable unqualified
    // The kinds' views read the block from the view around them.
    Component {
        id: previewParagraph
        Text {
            objectName: "noteParagraph"
            text: root.block.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: root.lineLimit > 0 ? root.lineLimit : 2147483647
            elide: Text.ElideRight
            font: root.blockFont
            color: root.blockColor
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Component {
        id: fullParagraph
        MapsChooser {
            implicitWidth: edit.implicitWidth
            implicitHeight: edit.lineCount > root.lineLimit && root.lineLimit > 0
                            ? edit.contentHeight * root.lineLimit / edit.lineCount : edit.contentHeight
            clip: true

            TextEdit {
                id: edit
                objectName: "noteParagraph"
                width: parent.width
                text: NoteWords.linkedRichText(root.block.text, DesignColors.asset("accent", Environment.colorScheme))
                textFormat: TextEdit.RichText
                readOnly: true
                wrapMode: TextEdit.Wrap
                selectByMouse: true
                selectByKeyboard: false
                activeFocusOnPress: false
                activeFocusOnTab: false
                persistentSelection: false
                font: root.blockFont
                color: root.blockColor
                selectionColor: DesignKit.withOpacity(DesignColors.asset("accent", Environment.colorScheme), 0.72)
                selectedTextColor: root.blockColor
                Accessible.role: Accessible.StaticText
                Accessible.name: root.block.text
                onLinkActivated: (link) => NoteWords.openUrl(edit, link)

                // A selection made with the pointer takes the keyboard, for Ctrl+C.
                LumarPointerSelection { }

                TextDocumentLinks {
                    id: paragraphLinks
                    document: edit.textDocument
                }

                TextLinkStops {
                    target: edit
                    links: paragraphLinks.links
                    onActivated: url => NoteWords.openUrl(edit, url)
                }

                HoverHandler {
                    cursorShape: edit.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
                }
            }
        }
    }

    Component {
        id: countdown
        NoteCountdownView {
            daysLeft: root.block.daysLeft
            label: root.block.label
            moment: root.block.moment
        }
    }

    Component {
        id: quote
        NoteQuoteView {
            text: root.block.text
            from: root.block.from
            isSelectable: root.isFull
        }
    }

    Component {
        id: fullMarkdown
        MapsChooser {
            implicitWidth: markdown.implicitWidth
            implicitHeight: markdown.implicitHeight

            MarkdownText {
                id: markdown
                objectName: "noteMarkdown"
                width: parent.width
                text: root.block.text
                isTypingPreview: false
                style: MarkdownTextState.Paper
                linksAddresses: true
            }
        }
    }

    Component {
        id: previewMarkdown
        MarkdownText {
            objectName: "noteMarkdown"
            text: root.block.text
            isTypingPreview: false
            style: MarkdownTextState.Paper
            linksAddresses: false
        }
    }
    // qmllint enable unqualified
}
