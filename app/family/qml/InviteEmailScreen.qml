import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Family

// The invite flow's address screen: the pushed step "Invite someone" with the explanation, the
// address field (disabled while the invitation is made; Return creates whatever it holds), the
// error line when the state has one, and the create button (its title, spinner and disabled
// state by InviteScreens.emailContent). The field takes the focus 0.5 s after the screen shows;
// a screen gone by then takes none.
// Inputs in order: state (the entry's flow map), email (emailEdited out), onCreate (the signal
// `create`), isEmailFocused (the screen's own, false at first).
Item {
    id: root
    objectName: "inviteEmailScreen"

    property var state: ({})
    property string email
    signal emailEdited(string email)
    signal create()
    property bool isEmailFocused: false

    readonly property var content: InviteScreens.emailContent(root.state, root.email)
    readonly property real s: MacTextSize.scale

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    FocusAfterDelay { target: emailField }

    ModalFlowScaffold {
        anchors.fill: parent
        navigation: FlowChrome.pushed("Invite someone")
        subtitle: null
        subtitleImage: null

        FlowForm {
            spacing: 14

            Column {
                width: parent.width
                spacing: 12

                Text {
                    objectName: "inviteExplanation"
                    width: parent.width
                    text: root.content.explanation
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: DesignKit.font("Figtree-Regular", 13 * root.s)
                    color: DesignColors.asset("secondaryTextColor", Environment.colorScheme)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                EmailTextInput {
                    id: emailField
                    objectName: "inviteEmailField"
                    width: parent.width
                    text: root.email
                    placeholder: "Their email address"
                    isDisabled: root.content.fieldDisabled
                    hasFocusBinding: true
                    isFocused: root.isEmailFocused
                    leadingIcon: "ic_mail"
                    onTextEdited: edited => root.emailEdited(edited)
                    onFocusEdited: focused => root.isEmailFocused = focused
                    onSubmit: root.create()
                    // The delayed focus lands here and moves on into the field.
                    onActiveFocusChanged: {
                        if (emailField.activeFocus)
                            root.isEmailFocused = true
                    }
                }
                Text {
                    objectName: "inviteError"
                    width: parent.width
                    visible: root.content.errorText !== null
                    text: root.content.errorText !== null ? root.content.errorText : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: DesignKit.font("Figtree-Regular", 13 * root.s)
                    color: DesignColors.asset("errorColor", Environment.colorScheme)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            ProminentButton {
                objectName: "inviteCreateButton"
                width: parent.width
                title: root.content.buttonTitle
                icon: null
                subtitle: null
                isLoading: root.content.buttonLoading
                isDisabled: root.content.buttonDisabled
                isDestructive: false
                isDefault: false
                capsWidth: true
                onAction: root.create()
            }
        }
    }
}
