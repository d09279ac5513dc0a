import QtQuick
import QtQuick.Templates as T
import PlatformUI
import Vorla.DesignKit
import Vorla.SignIn

// "Open email": offers the Gmail web site and, when the desktop has one, the default mail app.
// The list is refreshed on appearing, when the app becomes active and at each press; one
// choice opens at once, more show the chooser. A failure to open shows "Couldn’t open email".
// Each takes the keyboard as it opens (its first choice, its "OK"), and assistive technologies
// read each as a dialog named by its title (the failure described by its message).
Item {
    id: root

    readonly property int scenePhase: root.Environment.scenePhase
    readonly property OpenEmailButtonModel model: OpenEmailButtonModel {}

    objectName: "openEmailButton"
    // As wide as the button's cap (it sits in a card's action slot, which offers no width).
    implicitWidth: Math.max(button.implicitWidth, 320)
    implicitHeight: root.model.clients.length > 0 ? button.implicitHeight : 0

    onScenePhaseChanged: {
        if (root.scenePhase === Environment.Active)
            root.model.refresh()
    }
    Component.onCompleted: root.model.refresh()

    ProminentButton {
        id: button
        objectName: "openEmailProminent"
        width: root.width
        visible: root.model.clients.length > 0
        title: DesignKit.localized("Open email")
        icon: "ic_arrow_up_right"
        isLoading: root.model.isOpening
        capsWidth: true
        Accessible.name: DesignKit.localized("Open email")
        Accessible.description: DesignKit.localized("Opens an email app outside Vorla.")
        onAction: root.model.press()
    }

    T.Popup {
        id: chooser
        objectName: "openEmailChooser"
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: 280
        padding: 16
        visible: root.model.isChoosingClient
        focus: true
        onClosed: root.model.isChoosingClient = false
        implicitHeight: chooser.contentHeight + chooser.topPadding + chooser.bottomPadding
        DialogSemantics {
            popup: chooser
            title: chooserTitle.text // qmllint disable unqualified
            firstControl: choices.count > 0 ? choices.itemAt(0) : chooserCancel // qmllint disable unqualified
        }
        background: Rectangle {
            radius: 14
            color: DesignColors.asset("foregroundColor", root.Environment.colorScheme)
            border.color: DesignColors.asset("borderColorSubtle", root.Environment.colorScheme)
            border.width: 0.5
        }
        contentItem: Column { // qmllint disable deferred-property-id
            spacing: 8
            Text {
                id: chooserTitle
                width: parent.width
                text: DesignKit.localized("Open email")
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                font: DesignKit.font("Figtree-Bold", 15)
                color: DesignColors.asset("primaryTextColor", root.Environment.colorScheme)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Repeater {
                id: choices
                model: root.model.clients
                delegate: SecondaryButton {
                    required property EmailClientChoice modelData
                    objectName: "openEmailChoice_" + modelData.id
                    width: parent ? parent.width : 0
                    title: modelData.label
                    onAction: modelData.open()
                }
            }
            SecondaryButton {
                id: chooserCancel
                objectName: "openEmailCancel"
                width: parent.width
                title: DesignKit.localized("Cancel")
                onAction: root.model.isChoosingClient = false
            }
        }
    }

    T.Popup {
        id: failure
        objectName: "openEmailFailure"
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: 300
        padding: 20
        visible: root.model.showLaunchError
        focus: true
        onClosed: root.model.showLaunchError = false
        implicitHeight: failure.contentHeight + failure.topPadding + failure.bottomPadding
        DialogSemantics {
            popup: failure
            title: failureTitle.text // qmllint disable unqualified
            message: failureMessage.text // qmllint disable unqualified
            firstControl: failureOK // qmllint disable unqualified
        }
        background: Rectangle {
            radius: 14
            color: DesignColors.asset("foregroundColor", root.Environment.colorScheme)
            border.color: DesignColors.asset("borderColorSubtle", root.Environment.colorScheme)
            border.width: 0.5
        }
        contentItem: Column { // qmllint disable deferred-property-id
            spacing: 12
            Text {
                id: failureTitle
                objectName: "openEmailFailureTitle"
                width: parent.width
                text: DesignKit.localized("Couldn’t open email")
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font: DesignKit.font("Figtree-Bold", 15)
                color: DesignColors.asset("primaryTextColor", root.Environment.colorScheme)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                id: failureMessage
                width: parent.width
                text: DesignKit.localized("Open your email app yourself, or enter the verification code manually.")
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font: DesignKit.font("Figtree-Regular", 13)
                color: DesignColors.asset("secondaryTextColor", root.Environment.colorScheme)
            }
            ProminentButton {
                id: failureOK
                objectName: "openEmailFailureOK"
                // Return presses it, as every alert's closing button.
                isDefault: true
                width: parent.width
                title: DesignKit.localized("OK")
                onAction: root.model.showLaunchError = false
            }
        }
    }
}
