import QtQuick
import QtQuick.Controls
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Composer

// The composer's multi-line field: as tall as its text between `minLines` and ten lines (then
// it scrolls with its scroller showing), Return that submits, capability mentions drawn as
// inline logos while `text` stays the draft, pasted files and images, dropped files (through
// the nearest MacComposerDropTarget), a caret reported upward and focus both ways.
//
// The field is named by `label` (a stable name; the placeholder by default), never by a
// placeholder that changes as the screen does.
// Inputs in order: placeholder, label, text, isDisabled, disableReturnKey, isFocused, canTakeKeyboard
// (false: the field takes the keyboard only from a click), minLines,
// pasteImageAction(png), submitAction(), mentions (DraftToolMention maps), cursor (null keeps
// the field's own caret; an empty field given a text has it after the text),
// cursorChangeAction(position), pasteFilesAction(file URLs),
// keyAction(ExpandingTextKey) → handled. A null action switches its behaviour off. `text` and
// `isFocused` change as the user types and focuses without breaking the owner's bindings. The
// owner calls `view.resetEdits()` when it sends and when the conversation changes. A new
// `textReplacement` shows the owner's `text` for good, whatever was typed since, even when that
// text did not change (a send's clear after typing the owner never echoed).
Item {
    id: root

    property string placeholder
    property string label: root.placeholder
    property alias text: bridge.text
    property alias textReplacement: bridge.textReplacement
    property bool isDisabled: false
    property bool disableReturnKey: false
    property alias isFocused: bridge.isFocused
    property alias canTakeKeyboard: bridge.canTakeKeyboard
    property int minLines: 1
    property var pasteImageAction: null
    property var submitAction: null
    property var mentions: []
    property var cursor: null
    property var cursorChangeAction: null
    property var pasteFilesAction: null
    property var keyAction: null

    property real textScale: MacTextSize.scale
    readonly property int colorScheme: Environment.colorScheme
    readonly property ComposerTextView view: bridge
    readonly property real measuredHeight: bridge.measuredHeight

    implicitWidth: 240
    implicitHeight: bridge.frameHeight

    MentionLogoTask {
        id: logos
        mentions: root.mentions
        colorScheme: root.colorScheme
        textScale: root.textScale
    }

    ComposerTextView {
        id: bridge
        textArea: area
        flickable: flickable
        isDisabled: root.isDisabled
        disableReturnKey: root.disableReturnKey
        minLines: root.minLines
        pasteImageAction: root.pasteImageAction
        submitAction: root.submitAction
        mentions: root.mentions
        images: logos.images
        cursor: root.cursor
        cursorChangeAction: root.cursorChangeAction
        pasteFilesAction: root.pasteFilesAction
        keyAction: root.keyAction
        colorScheme: root.colorScheme
        textScale: root.textScale
    }

    // The text area is the Flickable's plain content, as tall as its text: attached as the
    // Flickable's own (TextArea.flickable), Qt 6.4 draws only the part of its text that fitted
    // the field when first drawn, and the field grows later. The bridge keeps the caret in view.
    Item {
        anchors.fill: parent
        clip: true

        Flickable {
            id: flickable
            objectName: "composerFlickable"
            anchors.fill: parent
            clip: false
            contentWidth: width
            contentHeight: area.height
            interactive: bridge.showsScroller
            boundsBehavior: Flickable.StopAtBounds

            ScrollBar.vertical: ScrollBar {
                objectName: "composerScroller"
                policy: bridge.showsScroller ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                visible: bridge.showsScroller
            }

            TextArea {
                id: area
                objectName: "composerTextArea"
                width: flickable.width
                // At least the field's height, so a click anywhere in it reaches the text.
                height: Math.max(implicitHeight, flickable.height)
                KeyLoop.role: KeyLoop.Composer
                padding: 0
                leftPadding: 0
                rightPadding: 0
                topPadding: 0
                bottomPadding: 0
                leftInset: 0
                rightInset: 0
                topInset: 0
                bottomInset: 0
                background: null
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                font: bridge.font
                readOnly: root.isDisabled
                color: DesignColors.asset(root.isDisabled && !bridge.hasMentions ? "placeholderTextColor" : "primaryTextColor",
                                          root.colorScheme)
                selectionColor: DesignKit.withOpacity(DesignColors.asset("accent", root.colorScheme), 0.72)
                selectedTextColor: DesignColors.asset("primaryTextColor", root.colorScheme)
                selectByMouse: true
                Accessible.name: root.label

                // Qt 6.4's lint takes the delegate's reads of the field for unqualified ones.
                // qmllint disable unqualified
                cursorDelegate: Rectangle {
                    width: 2
                    color: DesignColors.asset("accent", root.colorScheme)
                    visible: area.cursorVisible
                }
                // qmllint enable unqualified

                // Cut, Copy and Paste as the keys run them: mentions copied as their text,
                // pasted files and images taken as attachments.
                LumarTextMenu {
                    clipboard: bridge
                }
            }
        }
    }

    Text {
        objectName: "composerPlaceholder"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        visible: bridge.isEmpty
        text: root.placeholder
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: DesignKit.font("Figtree-Regular", 18 * root.textScale)
        color: DesignColors.asset("placeholderTextColor", root.colorScheme)
        enabled: false
        Accessible.ignored: true
    }
}
