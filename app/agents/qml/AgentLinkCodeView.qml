import QtQuick
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Agents

// The user types or pastes the code the agent shows. Each edit is put in the code's display
// form (a pasted agent link gives its code) and sent with setCode; the state's code fills the
// field when it is not an echo of what the field sent (AgentCodeField), so a late echo never
// undoes typing, while a code from elsewhere (a received link, a fresh flow) replaces the text.
// "Continue" (disabled unless the code is complete, busy while it is looked up) and Return
// (only then, and not while a lookup runs) look it up. The field takes the focus half a second
// after the screen shows, and again when a lookup or scan alert is closed. The lookup and scan
// alerts show here only.
// Input: viewModel (the agent-link view model, observed).
Item {
    id: root
    objectName: "agentLinkCode"

    required property var viewModel

    readonly property var uiState: root.viewModel ? root.viewModel.uiState : ({})
    readonly property string stateCode: root.uiState.code !== undefined ? root.uiState.code : ""
    readonly property var stateAlert: root.uiState.alert !== undefined ? root.uiState.alert : null
    readonly property string alertText: root.viewModel ? root.viewModel.codeAlertMessage : ""
    readonly property bool canSubmit: root.uiState.canLookUp === true && root.uiState.isLookingUp !== true
    readonly property real s: MacTextSize.scale
    property string code
    property var shownAlert: null

    anchors.fill: parent

    AgentCodeField {
        id: echo
    }

    Component.onCompleted: {
        root.shownAlert = root.stateAlert
        if (echo.takes(root.stateCode) && root.stateCode !== root.code)
            root.code = root.stateCode
    }
    onStateCodeChanged: {
        if (echo.takes(root.stateCode) && root.stateCode !== root.code)
            root.code = root.stateCode
    }
    onStateAlertChanged: {
        const closed = (root.shownAlert === "LOOKUP_FAILED" || root.shownAlert === "SCAN_UNRECOGNIZED") && root.stateAlert === null
        root.shownAlert = root.stateAlert
        if (closed)
            field.forceActiveFocus()
    }

    ModalFlowScaffold {
        anchors.fill: parent
        navigation: FlowChrome.pushed(qsTr("Link an agent"))

        FlowForm {
            anchors.fill: parent
            spacing: 16

            Text {
                width: parent.width
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                text: qsTr("Enter the code your agent shows. It’s on the page that opened when you connected Vorla.")
                font: DesignKit.font("Figtree-Regular", 15 * root.s)
                color: DesignColors.asset("secondaryTextColor", Environment.colorScheme)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            TextInput {
                id: field
                objectName: "agentLinkCodeField"
                width: parent.width
                placeholder: qsTr("Code")
                text: root.code
                isDisabled: root.uiState.isLookingUp === true
                leadingIcon: "ic_link"
                isSecure: false
                Accessible.name: qsTr("Agent code")
                onTextEdited: edited => {
                    const formatted = echo.format(edited)
                    root.code = formatted
                    echo.sent(formatted)
                    root.viewModel.setCode(formatted)
                }
                onSubmitted: {
                    if (root.canSubmit)
                        root.viewModel.lookUp()
                }
            }

            ProminentButton {
                objectName: "agentLinkCodeContinue"
                width: parent.width
                title: qsTr("Continue")
                isDisabled: root.uiState.canLookUp !== true
                isLoading: root.uiState.isLookingUp === true
                capsWidth: true
                onAction: root.viewModel.lookUp()
            }
        }
    }

    FocusAfterDelay {
        target: field
    }

    ErrorAlert {
        objectName: "agentLinkCodeAlert"
        title: root.viewModel ? root.viewModel.alertTitle : null
        text: root.alertText !== "" ? root.alertText : null
        onDismiss: root.viewModel.dismissAlert()
    }
}
