import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.SignIn

// The confirmation of starting over without the personal chats: what it deletes (by the
// family), the acknowledgement tick and "Continue" (enabled as the shared state says); while
// the sign-in is too old, a note and "Sign in again" instead. A tick only reports the new
// value: the page changes when the shared state does.
// Inputs in order: page (AccountSetupPages.personalReset), onAcknowledged (the signal
// `acknowledged`), onContinue (`continueTapped`).
Item {
    id: root
    objectName: "personalResetScreen"

    property var page: ({})
    signal acknowledged(bool value)
    signal continueTapped()

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    AccountSetupPage {
        anchors.fill: parent
        icon: "ic_trash_2"
        headline: root.page.headline || ""
        description: root.page.description || ""
        errorMessage: root.page.errorMessage
        mainContent: Item {}
        actions: Column {
            spacing: 12
            Text {
                objectName: "personalResetNote"
                width: parent.width
                visible: root.page.note !== null && root.page.note !== undefined
                text: visible ? String(root.page.note) : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                font: DesignKit.font("Figtree-Regular", 15 * root.s)
                color: DesignColors.asset("secondaryTextColor", root.scheme)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            FlowAcknowledgment {
                objectName: "personalResetAcknowledgment"
                width: parent.width
                visible: root.page.sessionStale !== true
                label: root.page.acknowledgment || ""
                isOn: root.page.acknowledged === true
                tint: DesignColors.asset("accent", root.scheme)
                isDestructive: true
                onChange: value => root.acknowledged(value)
            }
            ProminentButton {
                objectName: "personalResetContinue"
                width: parent.width
                title: root.page.actionTitle || ""
                isDisabled: root.page.continueDisabled === true
                capsWidth: true
                onAction: root.continueTapped()
            }
        }
    }
}
