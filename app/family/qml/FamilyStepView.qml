import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.DesignKit
import Vorla.Family

// The family step of onboarding: FamilyStepScreen over its own FamilyStepViewModel (made when
// the step is first shown, kept for its life), every action one call of it, and `refresh()`
// each time the step is shown. The invitation sheet (InviteView, 560 × 680, centred) is up
// exactly while the mirrored state is `inviting`: the user closing it (Escape, or its screens'
// "Back", the environment's "dismiss") calls
// `closeInvite()` while the view model is there; a state that stops inviting closes it without
// a call. The invitation it shows ended ("Done"), it closes at once, without a call: its
// loading frame is never shown, nor the sheet named after it, while the state catches up.
// Closed by the invite's "Done", the keyboard is on the new invitation's row.
// Inputs: none (`viewModel` stands in for the made one where a test hands its own).
Item {
    id: root
    objectName: "familyStepView"

    property var viewModel: null

    width: parent ? parent.width : 640
    height: parent ? parent.height : 760

    Component {
        id: viewModelMaker
        FamilyStepViewModel {}
    }

    Component.onCompleted: {
        if (!root.viewModel)
            root.viewModel = viewModelMaker.createObject(root)
        if (root.visible)
            root.viewModel.refresh()
        inviteSheet.follow()
    }
    // Each showing refreshes the step.
    onVisibleChanged: {
        if (root.visible && root.viewModel)
            root.viewModel.refresh()
    }

    FamilyStepScreen {
        anchors.fill: parent
        screen: root.viewModel ? root.viewModel.screen : ({})
        onAct: handler => root.viewModel.perform(handler)
        onAcknowledge: value => root.viewModel.setAcknowledged(value)
        onPasted: text => root.viewModel.pasteInviteUrl(text)
        onAddSomeone: root.viewModel.startInvite()
    }

    // What the invite screens' "Back" calls (the environment's "dismiss"): the user closes the sheet.
    QtObject {
        id: sheetPresenter
        function dismiss() { inviteSheet.close() }
    }

    // The invite's "Done" leads the keyboard, as the sheet closes, to the new invitation's row.
    LeadBackOnClose {
        popup: inviteSheet
        within: root
    }

    Popup {
        id: inviteSheet
        objectName: "familyInviteSheet"
        // Named for assistive technologies after the page it shows.
        SheetAccessibleName { popup: inviteSheet }

        readonly property bool requested: root.viewModel ? root.viewModel.inviting === true : false

        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        padding: 0
        closePolicy: Popup.CloseOnEscape

        // The invitation shown has ended: the sheet goes with it.
        property bool ended: false

        onRequestedChanged: inviteSheet.follow()
        onAboutToShow: inviteSheet.ended = false
        onClosed: {
            // Still inviting: the user closed it.
            if (!inviteSheet.ended && root.viewModel && root.viewModel.inviting === true)
                root.viewModel.closeInvite()
        }

        function end() {
            inviteSheet.ended = true
            inviteSheet.close()
        }

        function follow() {
            if (inviteSheet.requested)
                inviteSheet.open()
            else
                inviteSheet.close()
        }

        // The template brings no content of its own to defer to.
        contentItem: MacFlowSheet { // qmllint disable deferred-property-id
            objectName: "familyInviteSheetContent"
            sheetWidth: 560
            sheetHeight: 680
            minWidth: 560
            FillsSheetBackground {
                id: inviteSheetBody
                Component.onCompleted: inviteSheetBody.Environment.named.dismiss = sheetPresenter
                Loader {
                    objectName: "familyInviteLoader"
                    anchors.fill: parent
                    active: inviteSheet.visible
                    sourceComponent: InviteView {
                        // Qt 6.4's lint takes the component's read of the sheet for an unqualified one.
                        onEnded: inviteSheet.end() // qmllint disable unqualified
                    }
                }
            }
        }
    }
}
