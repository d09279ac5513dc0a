import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit

// The page layout of the account-setup screens: the hero flow screen with inherited chrome, a
// 64-point box with a 32-point icon in "accent", the headline in Figtree Bold 32 × s, the
// description in Figtree Medium 15.5 × s (always the secondary tone), a content column of at
// most 640 and actions that do not scroll. `entry` stays none for the pages that take no digits.
// Inputs in order: icon, headline, description, errorMessage, mainContent, actions (then entry).
Item {
    id: root
    objectName: "accountSetupPage"

    property var icon: null
    property string headline
    property string description
    property var errorMessage: null
    property Item mainContent: null
    property Item actions: null
    property var entry: null

    readonly property real s: MacTextSize.scale
    readonly property font headlineFont: DesignKit.font("Figtree-Bold", 32 * root.s)
    readonly property font descriptionFont: DesignKit.font("Figtree-Medium", 15.5 * root.s)

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    HeroFlowScreen {
        objectName: "accountSetupHero"
        anchors.fill: parent
        navigation: FlowChrome.inherited()
        iconName: root.icon
        iconBoxSize: 64
        iconSize: 32
        iconTint: DesignColors.asset("accent", Environment.colorScheme)
        headline: root.headline
        headlineFont: root.headlineFont
        description: root.description
        descriptionFont: root.descriptionFont
        descriptionTone: FlowChrome.Secondary
        maxContentWidth: 640
        scrollActions: false
        errorMessage: root.errorMessage
        entry: root.entry
        mainContent: root.mainContent
        actions: root.actions
    }
}
