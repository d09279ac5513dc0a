import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.RootFlow

// The forced update screen: one hero screen ("ic_download", "Update Vorla") whose actions are
// the download note (while the updater cannot act, or after the web site failed to open) and
// the update button. The button relaunches into a downloaded update or asks the updater to
// check; when the updater can do neither it opens the product web site, and a refused open
// keeps the note up (even once the updater can act again) until an open is accepted. Texts by
// string-table key with English defaults, at the text scale; no close or back control.
// Inputs: updater (the app's MacUpdater unless set), the environment's open-URL action.
Item {
    id: root
    objectName: "appUpdateView"

    property MacUpdater updater: MacUpdater
    readonly property AppUpdateState state: state
    readonly property real s: MacTextSize.scale

    width: parent ? parent.width : 640
    height: parent ? parent.height : 760

    AppUpdateState {
        id: state
        updater: root.updater
    }

    HeroFlowScreen {
        objectName: "appUpdateHero"
        anchors.fill: parent
        navigation: FlowChrome.inherited()
        iconName: "ic_download"
        iconBoxSize: 64
        iconSize: 32
        iconTint: DesignColors.asset("accent", Environment.colorScheme)
        headline: state.headline
        headlineFont: DesignKit.font("Figtree-Bold", 32 * root.s)
        description: state.description
        descriptionFont: DesignKit.font("Figtree-Medium", 15.5 * root.s)
        descriptionTone: FlowChrome.Secondary
        maxContentWidth: 640
        scrollActions: false
        errorMessage: null
        entry: null

        actions: Column {
            spacing: 12

            TextEdit {
                objectName: "appUpdateNote"
                width: parent.width
                visible: state.showsNote
                text: state.note
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                horizontalAlignment: TextEdit.AlignHCenter
                font: DesignKit.font("Figtree-Regular", 13 * root.s)
                color: DesignColors.asset("secondaryTextColor", Environment.colorScheme)
                selectionColor: DesignColors.asset("accent", Environment.colorScheme)
                Accessible.role: Accessible.StaticText
                Accessible.name: state.note
            }

            ProminentButton {
                objectName: "appUpdateButton"
                title: state.actionTitle
                icon: null
                subtitle: null
                isLoading: false
                isDisabled: false
                isDestructive: false
                isDefault: false
                capsWidth: true
                hint: state.hint
                onAction: state.update(root)
            }
        }
    }
}
