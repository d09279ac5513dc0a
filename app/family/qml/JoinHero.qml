import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Family

// A join screen's hero (JoinScreens.content): the modal root "Invitation" whose "Close" raises
// the content's close action, the icon in "accent" (64, 32), headline (Figtree Bold 32),
// description (Figtree Medium 15.5, secondary), the error message when there is one, at most
// 640 wide; its actions pinned below, in order: the join-instead actions (with an
// acknowledgment), the prominent button, the text button (Figtree SemiBold 20). Each raises
// its action's signal. Private to the join screens.
// Inputs: content; the signals join, notNow, close, acknowledged.
Item {
    id: root

    property var content: ({})
    signal join()
    signal notNow()
    signal close()
    signal acknowledged(bool value)

    readonly property real s: MacTextSize.scale
    readonly property var prominent: root.content.prominent
    readonly property var text: root.content.text

    HeroFlowScreen {
        objectName: "joinHero"
        anchors.fill: parent
        navigation: FlowChrome.modalRoot("Invitation", "Close", () => root[root.content.close]())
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
        errorMessage: root.content.errorMessage
        entry: null
        actions: Column {
            spacing: 12

            JoinInsteadActions {
                visible: root.content.acknowledgment !== null
                width: parent.width
                acknowledged: root.content.acknowledgment !== null && root.content.acknowledgment.isOn
                joining: root.prominent !== null && root.prominent.isLoading
                onAcknowledgedEdited: value => root.acknowledged(value)
                onJoin: root.join()
            }
            ProminentButton {
                objectName: "joinProminentButton"
                visible: root.prominent !== null && root.content.acknowledgment === null
                width: parent.width
                title: root.prominent !== null ? root.prominent.title : ""
                icon: null
                subtitle: null
                isLoading: root.prominent !== null && root.prominent.isLoading
                keepsKeyboard: true
                isDisabled: root.prominent !== null && root.prominent.isDisabled
                isDestructive: false
                isDefault: root.prominent !== null && root.prominent.isDefault && visible
                capsWidth: true
                onAction: root[root.prominent.action]()
            }
            TextButton {
                objectName: "joinTextButton"
                visible: root.text !== null
                width: parent.width
                title: root.text !== null ? root.text.title : ""
                keepsKeyboard: true
                isDisabled: root.text !== null && root.text.isDisabled
                font: DesignKit.font("Figtree-SemiBold", 20 * root.s)
                isDestructive: false
                isInline: false
                onAction: root[root.text.action]()
            }
        }
    }
}
