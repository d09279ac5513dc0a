import QtQuick
import PlatformUI
import LumarUI
import Vorla.DesignKit
import Vorla.Composer

// A sent message's text with its capability mentions: each as the capability's logo and its
// current name in bold "accent" once the logo is there, else as its own characters in bold
// "accent"; mentions out of order are shown in text order, an overlapping or out-of-range one
// as plain text. The raw text is the accessible name. It sets no font: the owner's `font`
// applies. Text selected with the pointer is drawn in the accent, as in the composer, and takes
// the keyboard (LumarPointerSelection), so Ctrl+C copies it.
// Inputs in order: text, mentions (DraftToolMention maps), selectByMouse (off).
Item {
    id: root

    property string text
    property var mentions: []
    property alias font: content.font
    property alias color: content.color
    // The text can be selected with the pointer (a sent message's bubble).
    property alias selectByMouse: content.selectByMouse

    readonly property int colorScheme: Environment.colorScheme

    implicitWidth: content.implicitWidth
    implicitHeight: content.implicitHeight
    Accessible.role: Accessible.StaticText
    Accessible.name: root.text

    MentionLogoTask {
        id: logos
        mentions: root.mentions
        colorScheme: root.colorScheme
    }

    MentionTextContent {
        target: content
        text: root.text
        mentions: root.mentions
        images: logos.images
        colorScheme: root.colorScheme
    }

    TextEdit {
        id: content
        objectName: "mentionTextContent"
        width: root.width > 0 ? root.width : implicitWidth
        readOnly: true
        selectByMouse: false
        activeFocusOnPress: false
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        selectionColor: DesignKit.withOpacity(DesignColors.asset("accent", root.colorScheme), 0.72)
        selectedTextColor: DesignColors.asset("primaryTextColor", root.colorScheme)
        Accessible.ignored: true

        LumarPointerSelection { }
    }
}
