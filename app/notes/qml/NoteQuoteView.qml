import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Notes

// A quote of a note's body: a 3-point capsule bar in "borderColorSubtle" as tall as the text,
// 12 apart from the quoted words (Figtree Regular italic 17 × s, "primaryTextColor", wrapped)
// and, when there is a source, "— %@" under them (Figtree Regular 13 × s,
// "secondaryTextColor"), 4 apart. Read once, as the quote's spoken text.
// Its words can be selected where `isSelectable`.
// Inputs in order: text, from (a text, or undefined for none), isSelectable.
Item {
    id: root

    property string text
    property var from: undefined
    property bool isSelectable: false

    readonly property real s: MacTextSize.scale
    readonly property bool hasFrom: root.from !== undefined && root.from !== null

    objectName: "noteQuoteView"
    implicitWidth: 15 + column.implicitWidth
    implicitHeight: column.implicitHeight
    Accessible.role: Accessible.StaticText
    Accessible.name: NoteWords.quoteSpokenText(root.text, root.from)

    Rectangle {
        objectName: "noteQuoteBar"
        width: 3
        height: column.height
        radius: 1.5
        color: DesignColors.asset("borderColorSubtle", Environment.colorScheme)
        Accessible.ignored: true
    }

    Column {
        id: column
        x: 15
        width: Math.max(0, root.width - 15)
        spacing: 4

        TextEdit {
            objectName: "noteQuoteText"
            width: parent.width
            text: root.text
            textFormat: TextEdit.PlainText
            readOnly: true
            wrapMode: TextEdit.Wrap
            selectByMouse: root.isSelectable
            selectByKeyboard: false
            activeFocusOnPress: false
            activeFocusOnTab: false
            persistentSelection: false
            font: NoteWords.italicFont("Figtree-Regular", 17 * root.s)
            color: DesignColors.asset("primaryTextColor", Environment.colorScheme)
            selectionColor: DesignKit.withOpacity(DesignColors.asset("accent", Environment.colorScheme), 0.72)
            selectedTextColor: DesignColors.asset("primaryTextColor", Environment.colorScheme)
            Accessible.ignored: true

            // A selection made with the pointer takes the keyboard, for Ctrl+C.
            LumarPointerSelection { }
        }

        Text {
            objectName: "noteQuoteFrom"
            width: parent.width
            visible: root.hasFrom
            text: root.hasFrom ? NoteWords.quoteAttribution(String(root.from)) : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: DesignKit.font("Figtree-Regular", 13 * root.s)
            color: DesignColors.asset("secondaryTextColor", Environment.colorScheme)
            Accessible.ignored: true
        }
    }
}
