import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Settings

// One row of the software notices, its text unchanged, styled by its kind with space above it
// only: the title and section titles as headings, library names and preformatted blocks in the
// monospaced face, paragraphs wrapped. The text can be selected and copied.
// Inputs in order: kind (a ThirdPartyNoticeRow kind name), text.
Item {
    id: root

    property string kind: "PARAGRAPH"
    property string text

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property bool isHeading: root.kind === "TITLE" || root.kind === "SECTION_TITLE"
    readonly property bool isMonospaced: root.kind === "LIBRARY" || root.kind === "PREFORMATTED"
    readonly property real spaceAbove: root.kind === "TITLE" ? 0
                                       : root.kind === "SECTION_TITLE" ? 28
                                       : root.kind === "LIBRARY" ? 4 : 8
    readonly property font monospaced: SettingsFlowScreens.monospacedFont(12 * root.s)

    objectName: "thirdPartyNoticeRow"
    width: parent ? parent.width : implicitWidth
    implicitHeight: root.spaceAbove + body.implicitHeight
    height: implicitHeight

    TextEdit {
        id: body
        objectName: "thirdPartyNoticeText"
        y: root.spaceAbove
        width: root.width
        readOnly: true
        selectByMouse: true
        text: root.text
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        font: root.kind === "TITLE" ? DesignKit.font("Figtree-SemiBold", 20 * root.s)
              : root.kind === "INTRO" ? DesignKit.font("Figtree-Regular", 15 * root.s)
              : root.kind === "SECTION_TITLE" ? DesignKit.font("Figtree-Bold", 17 * root.s)
              : root.kind === "PARAGRAPH" ? DesignKit.font("Figtree-Regular", 13 * root.s)
              : root.monospaced
        color: root.kind === "INTRO" || root.kind === "LIBRARY"
               ? DesignColors.asset("secondaryTextColor", root.scheme)
               : DesignColors.asset("primaryTextColor", root.scheme)
        Accessible.role: root.isHeading ? Accessible.Heading : Accessible.StaticText
        Accessible.name: root.text
    }
}
