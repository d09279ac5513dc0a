import QtQuick
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Markdown

// The header of one feed section: its heading (the unplaced section without one: "Other notes")
// as a section header in Figtree SemiBold 20 × s with no space above, then the intro in the
// home's Markdown; 8 apart, at most 640 wide, 8 below the section's top. A section that only
// follows the home keeps the 8 alone.
// Inputs in order: section ({heading, intro, isUnplaced}; heading and intro null when absent).
Column {
    id: root

    property var section: ({})

    readonly property bool hasHeading: root.section.heading !== null && root.section.heading !== undefined
    readonly property bool hasIntro: root.section.intro !== null && root.section.intro !== undefined
    readonly property bool showsTitle: root.hasHeading || root.section.isUnplaced === true
    readonly property string title: root.hasHeading ? root.section.heading : DesignKit.localized("Other notes")

    objectName: "feedSectionHeader"
    width: Math.min(640, parent ? parent.width : 640)
    topPadding: 8
    spacing: 8

    SectionHeader {
        objectName: "feedSectionTitle"
        width: root.width
        visible: root.showsTitle
        title: root.title
        topPadding: 0
        titleFont: DesignKit.font("Figtree-SemiBold", 20 * MacTextSize.scale)
        subtitleFont: DesignKit.font("Figtree-Regular", 15 * MacTextSize.scale)
    }

    MarkdownText {
        objectName: "feedSectionIntro"
        width: root.width
        visible: root.hasIntro
        text: root.hasIntro ? root.section.intro : ""
        style: MarkdownTextState.Home
        isTypingPreview: false
        linksAddresses: false
    }
}
