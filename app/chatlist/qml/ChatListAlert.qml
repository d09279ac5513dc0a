import QtQuick
import QtQuick.Templates as T
import PlatformUI
import Vorla.DesignKit

// The chat lists' alerts (rename, delete: the sidebar's and the drawer's), in-window and modal, shown while `shown`: the `title`,
// the `message` when there is one, with `hasField` a text field (`fieldPlaceholder`; its text
// is pushed in from `fieldText`, each edit goes out through `fieldEdited`), then the cancel
// button and the confirming one (destructive in "errorColor"). Escape cancels; Return confirms,
// unless the confirming button is destructive: a bare Return never deletes by surprise, it
// cancels (a button the keyboard is on by Tab takes Return itself). Either button dismisses the
// alert through its signal (the owner clears `shown`). Each time the alert opens the keyboard
// goes to the field, its text selected (typing replaces it), or, with no field, to the button a
// bare Return presses: the confirming one, or Cancel beside a destructive one. Assistive
// technologies read it as a dialog named by the title and described by the message, the field
// named by the title too.
// While `saving` (what was confirmed is on its way) the alert stays, its confirming button shows
// its spinner and neither it nor Return confirms again; the cancel button still closes it.
// Inputs in order: title, message, shown, hasField, fieldText, fieldPlaceholder, cancelTitle,
// confirmTitle, isDestructive, saving.
T.Popup {
    id: root

    property string title
    property string message
    property bool shown: false
    property bool hasField: false
    property string fieldText
    property string fieldPlaceholder
    property string cancelTitle
    property string confirmTitle
    property bool isDestructive: false
    property bool saving: false
    signal fieldEdited(string text)
    signal cancelled()
    signal confirmed()

    readonly property int scheme: Environment.colorScheme

    modal: true
    focus: true
    closePolicy: T.Popup.NoAutoClose
    anchors.centerIn: T.Overlay.overlay
    width: 300
    padding: 20
    implicitHeight: root.contentHeight + root.topPadding + root.bottomPadding

    onShownChanged: root.shown ? root.open() : root.close()
    // Counts the openings: each selects the field's text.
    property int openings: 0
    onOpened: root.openings += 1
    Component.onCompleted: if (root.shown) root.open()

    DialogSemantics {
        popup: root
        title: root.title
        message: root.message
        firstControl: root.hasField ? field : (root.isDestructive ? cancelButton : confirmButton) // qmllint disable unqualified
    }

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.3)
    }

    background: Rectangle {
        radius: 14
        color: DesignColors.asset("foregroundColor", root.scheme)
        border.color: DesignColors.asset("borderColorSubtle", root.scheme)
        border.width: 0.5
    }

    // Made at once, not deferred: the keyboard's first control is named by its id.
    contentItem: Column { // qmllint disable deferred-property-id
        spacing: 16

        Text {
            objectName: "chatListAlertTitle"
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: DesignKit.font("Figtree-Bold", 15)
            color: DesignColors.asset("primaryTextColor", root.scheme)
            Accessible.role: Accessible.StaticText
            Accessible.name: root.title
        }
        Text {
            objectName: "chatListAlertMessage"
            width: parent.width
            visible: root.message.length > 0
            text: root.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: DesignKit.font("Figtree-Medium", 13)
            color: DesignColors.asset("primaryTextColor", root.scheme)
            Accessible.role: Accessible.StaticText
            Accessible.name: root.message
        }
        TextInput {
            id: field
            objectName: "chatListAlertField"
            width: parent.width
            visible: root.hasField
            placeholder: root.fieldPlaceholder
            accessibleName: root.title
            text: root.fieldText
            selectAllRequest: root.openings
            onTextEdited: (text) => root.fieldEdited(text)
            onSubmitted: if (!root.saving) root.confirmed()
        }
        Row {
            width: parent.width
            spacing: 12
            SecondaryButton {
                id: cancelButton
                objectName: "chatListAlertCancel"
                width: (parent.width - 12) / 2
                title: root.cancelTitle
                onAction: root.cancelled()
            }
            ProminentButton {
                id: confirmButton
                objectName: "chatListAlertConfirm"
                width: (parent.width - 12) / 2
                title: root.confirmTitle
                isDestructive: root.isDestructive
                isDefault: !root.isDestructive
                isLoading: root.saving
                onAction: root.confirmed()
            }
        }
        DefaultButtonKeys {
            active: root.visible && (root.isDestructive || !root.saving)
            onTriggered: root.isDestructive ? root.cancelled() : root.confirmed()
        }
        CancelKeys {
            active: root.visible
            onTriggered: root.cancelled()
        }
    }
}
