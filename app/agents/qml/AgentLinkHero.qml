import QtQuick
import Vorla.Shell
import Vorla.DesignKit

// The hero screen the start check, approval and linked screens share: a pushed step without a
// title (or the given navigation), icon 32 in a box of 64, the headline in Figtree Bold 32 × s,
// the description in Figtree Medium 15.5 × s in the secondary tone, at most 640 wide, the
// actions pinned, no entry and no error.
// Inputs: navigation, iconName, iconTint, headline, description, mainContent, actions.
HeroFlowScreen {
    id: root
    objectName: "agentLinkHero"

    readonly property real s: MacTextSize.scale

    anchors.fill: parent
    navigation: FlowChrome.pushed(null)
    iconBoxSize: 64
    iconSize: 32
    headlineFont: DesignKit.font("Figtree-Bold", 32 * root.s)
    descriptionFont: DesignKit.font("Figtree-Medium", 15.5 * root.s)
    descriptionTone: FlowChrome.Secondary
    maxContentWidth: 640
    scrollActions: false
    errorMessage: null
    entry: null
}
