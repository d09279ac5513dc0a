import QtQuick
import LumarUI
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Notes

// A sticky of the empty home's example card, drawn as the note grid draws one, filled with the
// texts it is given, shown exactly as passed: the emoji (22 × s, the system font) and the mascot
// glyph "ic_quib" (20 × s, the muted ink) on top with 4 below, the headline (Figtree Bold
// 15 × s, the note ink, two lines at most), the detail (Figtree Regular 12 × s, the muted ink,
// two lines at most) and the when line; 4 apart, inset 14, the full width, at least 140 high,
// on the paper of `color` (the suggestion's paler, outlined look when `isSuggested`).
// Inputs in order: emoji, headline, detail, when, color (a cover colour's name), isSuggested.
Item {
    id: root

    property string emoji
    property string headline
    property string detail
    property string when
    property string color: "yellow"
    property bool isSuggested: false

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property color mutedInk: DesignColors.fixed("noteSecondaryText", root.scheme)

    objectName: "demoSticky"
    implicitWidth: 240
    implicitHeight: Math.max(140, column.implicitHeight + 28)

    StickyPaper {
        color: root.color
        isSuggested: root.isSuggested
    }

    Column {
        id: column
        x: 14
        y: 14
        width: Math.max(0, root.width - 28)
        spacing: 4

        Item {
            objectName: "demoStickyTop"
            width: parent.width
            height: Math.max(emojiText.implicitHeight, quib.height) + 4

            Text {
                id: emojiText
                objectName: "demoStickyEmoji"
                text: root.emoji
                textFormat: Text.PlainText
                font.pixelSize: Math.max(1, 22 * root.s)
                Accessible.ignored: true
            }

            Image {
                id: quib
                objectName: "demoStickyQuib"
                anchors.right: parent.right
                width: 20 * root.s
                height: 20 * root.s
                fillMode: Image.PreserveAspectFit
                cache: false
                sourceSize: Qt.size(width, height) // qmllint disable type
                source: Lumar.templateIcon(AppTheme.theme.iconSource("ic_quib"), root.mutedInk)
            }
        }

        Text {
            objectName: "demoStickyHeadline"
            width: parent.width
            text: root.headline
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font: DesignKit.font("Figtree-Bold", 15 * root.s)
            color: DesignColors.fixed("noteText", root.scheme)
            Accessible.ignored: true
        }

        Text {
            objectName: "demoStickyDetail"
            width: parent.width
            text: root.detail
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font: DesignKit.font("Figtree-Regular", 12 * root.s)
            color: root.mutedInk
            Accessible.ignored: true
        }

        NoteStickyWhen {
            text: root.when
            color: root.color
            isEvent: false
        }
    }
}
