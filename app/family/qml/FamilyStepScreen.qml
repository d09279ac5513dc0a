import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Mascot
import Vorla.Family

// The onboarding family step as drawn for one `screen` (FamilyStepViewModel.screen, or
// FamilyStep.screen of a state): a hero screen with inherited navigation, the screen's icon (64
// box, 32 icon, "accent"), headline (Figtree Bold 32 × s), description (Figtree Medium 15.5 × s,
// secondary) and error line, at most 640 wide, actions not scrolled. The main content: the
// spinner, Quib's scene at its height share of the screen, the scene over the set-up steps
// (padded 14 at the sides) or over the member card, 14 apart. The actions, 12 apart, top to
// bottom: prominent and text buttons (Figtree Bold 15 × s), the join-instead panel, the
// invite-link row. It keeps no state: every action is reported, one signal each.
// Action objectNames: "familyAction_" + handler, "familyJoinInstead", "familyInviteLinkRow".
// Inputs in order: screen, onAct (a handler's name), onAcknowledge, onPasted, onAddSomeone.
Item {
    id: root
    objectName: "familyStepScreen"

    property var screen: ({})
    signal act(string handler)
    signal acknowledge(bool value)
    signal pasted(string text)
    signal addSomeone()

    readonly property real s: MacTextSize.scale
    readonly property var content: root.screen.content || ({})
    readonly property string contentKind: root.content.kind || "none"
    readonly property string phase: root.screen.phase || ""
    readonly property bool showsScene: root.contentKind === "scene" || root.contentKind === "setupSteps"
                                       || root.contentKind === "memberCard"

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    // The join page is made anew in place of the step's page before it (a link pasted, its
    // preview loaded): the keyboard that was on the step, or fell as its controls went, starts on
    // the page's first control, the one that takes the invitation, not on the control standing
    // where the one it was on stood ("Start my own family instead", "Keep my family", which set the
    // invitation aside). A keyboard elsewhere (a sheet, another part of the window) stays there.
    onPhaseChanged: if (root.phase === "INVITED") startLater.restart()
    Timer {
        id: startLater
        interval: 0
        onTriggered: root.startOnFirstAction()
    }
    function startOnFirstAction() {
        if (root.phase !== "INVITED" || !root.visible)
            return
        const focus = root.Window.activeFocusItem
        let within = focus === null
        for (let at = focus; at !== null && !within; at = at.parent)
            within = at === root
        // Fallen to what holds the step (its page, the window's content).
        for (let at = root.parent; at !== null && !within; at = at.parent)
            within = at === focus
        if (!within)
            return
        const control = root.firstControl(actionsColumn)
        if (control !== null)
            control.forceActiveFocus(Qt.OtherFocusReason)
    }
    function firstControl(item) {
        if (!item.visible || !item.enabled)
            return null
        if (item.activeFocusOnTab && item.width > 0 && item.height > 0)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = root.firstControl(item.children[i])
            if (found !== null)
                return found
        }
        return null
    }

    HeroFlowScreen {
        id: hero
        objectName: "familyStepHero"
        anchors.fill: parent
        navigation: FlowChrome.inherited()
        iconName: root.screen.iconName === undefined ? null : root.screen.iconName
        iconBoxSize: 64
        iconSize: 32
        iconTint: DesignColors.asset("accent", Environment.colorScheme)
        headline: root.screen.headline || ""
        headlineFont: DesignKit.font("Figtree-Bold", 32 * root.s)
        description: root.screen.description || ""
        descriptionFont: DesignKit.font("Figtree-Medium", 15.5 * root.s)
        descriptionTone: FlowChrome.Secondary
        maxContentWidth: 640
        scrollActions: false
        errorMessage: root.screen.errorText === undefined ? null : root.screen.errorText
        entry: null

        mainContent: Item {
            objectName: "familyStepContent"
            width: parent ? parent.width : 0
            implicitHeight: root.contentKind === "progress" ? progress.implicitHeight
                            : root.contentKind === "none" ? 0 : stack.implicitHeight
            visible: root.contentKind !== "none"

            CircularProgressView {
                id: progress
                objectName: "familyStepProgress"
                width: parent.width
                visible: root.contentKind === "progress"
                tintColor: DesignColors.asset("accent", Environment.colorScheme)
                fraction: null
                isCompact: false
            }

            Column {
                id: stack
                width: parent.width
                spacing: 14
                visible: root.showsScene

                Item {
                    width: stack.width
                    height: scene.height
                    // The scene's height share is of the whole screen.
                    Item {
                        width: parent.width
                        height: root.height
                        QuibScene {
                            id: scene
                            objectName: "familyStepScene"
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: root.content.scene || "family_home"
                            heightShare: root.content.heightShare || 0.3
                        }
                    }
                }
                Item {
                    width: stack.width
                    height: steps.implicitHeight
                    visible: root.contentKind === "setupSteps"
                    SetupStepList {
                        id: steps
                        objectName: "familyStepSetup"
                        x: 14
                        width: parent.width - 28
                        steps: root.contentKind === "setupSteps" ? root.content.steps : []
                    }
                }
                FamilyMemberCard {
                    width: stack.width
                    visible: root.contentKind === "memberCard"
                    rows: root.contentKind === "memberCard" ? root.content.rows : []
                    onAddSomeone: root.addSomeone()
                }
            }
        }

        actions: Column {
            id: actionsColumn
            objectName: "familyStepActions"
            spacing: 12

            Repeater {
                model: root.screen.actions || []
                // Only the action's own kind is made. Qt 6.4's lint takes the components' reads of
                // the delegate and the screen for unqualified ones.
                // qmllint disable unqualified
                delegate: Item {
                    id: entry
                    required property var modelData
                    readonly property string kind: entry.modelData ? entry.modelData.kind : ""
                    width: parent ? parent.width : 0
                    height: maker.height

                    Loader {
                        id: maker
                        width: entry.width
                        active: entry.kind !== ""
                        sourceComponent: entry.kind === "prominent" ? prominentButton
                                         : entry.kind === "text" ? textButton
                                         : entry.kind === "joinInstead" ? joinInstead : linkRow
                    }

                    Component {
                        id: prominentButton
                        ProminentButton {
                            objectName: "familyAction_" + entry.modelData.handler
                            title: entry.modelData.title
                            isLoading: entry.modelData.isLoading === true
                            keepsKeyboard: true
                            isDisabled: entry.modelData.isDisabled === true
                            isDestructive: false
                            isDefault: false
                            capsWidth: true
                            onAction: root.act(entry.modelData.handler)
                        }
                    }
                    Component {
                        id: textButton
                        TextButton {
                            objectName: "familyAction_" + entry.modelData.handler
                            title: entry.modelData.title
                            keepsKeyboard: true
                            isDisabled: entry.modelData.isDisabled === true
                            font: DesignKit.font("Figtree-Bold", 15 * root.s)
                            isDestructive: false
                            isInline: false
                            onAction: root.act(entry.modelData.handler)
                        }
                    }
                    Component {
                        id: joinInstead
                        JoinInsteadActions {
                            objectName: "familyJoinInstead"
                            acknowledged: entry.modelData.isOn === true
                            joining: entry.modelData.isLoading === true
                            onAcknowledgedEdited: value => root.acknowledge(value)
                            onJoin: root.act("joinInvite")
                        }
                    }
                    Component {
                        id: linkRow
                        FamilyInviteLinkRow {
                            objectName: "familyInviteLinkRow"
                            title: entry.modelData.title
                            isDisabled: entry.modelData.isDisabled === true
                            onPasted: text => root.pasted(text)
                        }
                    }
                }
                // qmllint enable unqualified
            }
        }
    }
}
