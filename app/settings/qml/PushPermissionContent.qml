import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Settings

// The notification question, knowing nothing of the shared core: a hero page ("ic_laptop",
// "Hear from Vorla") at a fixed 520 × 620, with "Turn on notifications" (loading while an
// answer is handled) and "Not now" (disabled meanwhile). Texts by string-table key with English
// defaults, at the text scale. Inputs: isRequesting; signals enable() and skip().
Item {
    id: root
    objectName: "pushPermissionContent"

    property bool isRequesting: false
    readonly property real s: MacTextSize.scale
    signal enable()
    signal skip()

    width: 520
    height: 620
    implicitWidth: 520
    implicitHeight: 620

    HeroFlowScreen {
        objectName: "pushPermissionHero"
        anchors.fill: parent
        navigation: FlowChrome.inherited()
        iconName: "ic_laptop"
        iconBoxSize: 64
        iconSize: 32
        iconTint: DesignColors.asset("accent", Environment.colorScheme)
        headline: PushPermissionTexts.headline
        headlineFont: DesignKit.font("Figtree-Bold", 32 * root.s)
        description: PushPermissionTexts.description
        descriptionFont: DesignKit.font("Figtree-Medium", 15.5 * root.s)
        descriptionTone: FlowChrome.Secondary
        maxContentWidth: 640
        scrollActions: false
        errorMessage: null
        entry: null

        actions: Column {
            spacing: 12

            ProminentButton {
                objectName: "pushPermissionEnableButton"
                width: parent.width
                title: PushPermissionTexts.enable
                icon: null
                subtitle: null
                isLoading: root.isRequesting
                keepsKeyboard: true
                isDisabled: false
                isDestructive: false
                isDefault: false
                capsWidth: true
                onAction: root.enable()
            }

            TextButton {
                objectName: "pushPermissionNotNowButton"
                width: parent.width
                title: PushPermissionTexts.notNow
                isDisabled: root.isRequesting
                font: DesignKit.font("Figtree-Bold", 15 * root.s)
                isDestructive: false
                isInline: false
                onAction: root.skip()
            }
        }
    }
}
