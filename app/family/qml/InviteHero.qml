import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Family

// The share and sent screens' hero step: pushed without a title, the content's icon in "accent"
// (64, 32), headline (Figtree Bold 32) and description (Figtree Medium 15.5, secondary), at
// most 640 wide, the two actions pinned below. Private to the invite screens.
// Inputs: content (InviteScreens' hero map), link; the signal `done`.
Item {
    id: root

    property var content: ({})
    property string link
    signal done()

    readonly property real s: MacTextSize.scale

    HeroFlowScreen {
        objectName: "inviteHero"
        anchors.fill: parent
        navigation: FlowChrome.pushed(null)
        iconName: root.content.icon
        iconBoxSize: 64
        iconSize: 32
        iconTint: DesignColors.asset("accent", Environment.colorScheme)
        headline: root.content.headline
        headlineFont: DesignKit.font("Figtree-Bold", 32 * root.s)
        description: root.content.description
        descriptionFont: DesignKit.font("Figtree-Medium", 15.5 * root.s)
        descriptionTone: FlowChrome.Secondary
        maxContentWidth: 640
        scrollActions: false
        errorMessage: null
        entry: null
        actions: InviteHeroActions {
            content: root.content
            link: root.link
            onDone: root.done()
        }
    }
}
