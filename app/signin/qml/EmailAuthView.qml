import QtQuick
import QtQuick.Templates as T
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.SignIn

// The first sign-in screen: the address and "Send Link". Renders the shared sign-in state
// through its view model, sends each action as one call, and moves focus as the view model
// says. Failures show in the "Error" alert; closing it clears the error.
Item {
    id: root

    required property EmailAuthViewModel viewModel
    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme

    objectName: "emailAuthView"
    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    Component.onCompleted: root.viewModel.appear()
    Component.onDestruction: root.viewModel.disappear()

    HeroFlowScreen {
        id: hero
        anchors.fill: parent
        navigation: FlowChrome.inherited()
        headline: "Enter your email"
        headlineFont: DesignKit.font("Figtree-Bold", 32 * root.s)
        description: root.viewModel.subtitle
        descriptionFont: DesignKit.font("Figtree-Medium", 15.5 * root.s)
        descriptionTone: FlowChrome.Secondary
        maxContentWidth: 640
        scrollActions: false
        entry: FlowChrome.Field
        actions: Column {
            spacing: 12
            EmailTextInput {
                objectName: "emailAuthField"
                width: parent.width
                text: root.viewModel.email
                placeholder: "Email"
                leadingIcon: "ic_mail"
                isDisabled: root.viewModel.isSending
                hasFocusBinding: true
                isFocused: root.viewModel.isEmailFieldFocused
                onTextEdited: edited => root.viewModel.setEmail(edited)
                onFocusEdited: focused => root.viewModel.isEmailFieldFocused = focused
                onSubmit: root.viewModel.sendOTP()
            }
            ProminentButton {
                objectName: "emailAuthSend"
                width: parent.width
                title: "Send Link"
                isLoading: root.viewModel.isSending
                isDisabled: !root.viewModel.isEmailValid
                capsWidth: true
                onAction: root.viewModel.sendOTP()
            }
        }
    }

    T.Popup {
        id: alert
        objectName: "emailAuthErrorAlert"
        readonly property bool hasError: root.viewModel.errorMessage !== null && root.viewModel.errorMessage !== undefined
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        closePolicy: T.Popup.CloseOnEscape
        width: 300
        padding: 20
        visible: alert.hasError
        onClosed: {
            if (alert.hasError)
                root.viewModel.dismissError()
        }
        implicitHeight: alert.contentHeight + alert.topPadding + alert.bottomPadding
        background: Rectangle {
            radius: 14
            color: DesignColors.asset("foregroundColor", root.scheme)
            border.color: DesignColors.asset("borderColorSubtle", root.scheme)
            border.width: 0.5
        }
        contentItem: Column {
            spacing: 12
            Text {
                width: parent.width
                text: "Error"
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                font: DesignKit.font("Figtree-Bold", 15)
                color: DesignColors.asset("primaryTextColor", root.scheme)
            }
            Text {
                objectName: "emailAuthErrorMessage"
                width: parent.width
                text: alert.hasError ? String(root.viewModel.errorMessage) : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: DesignKit.font("Figtree-Regular", 15)
                color: DesignColors.asset("primaryTextColor", root.scheme)
            }
            ProminentButton {
                objectName: "emailAuthErrorOK"
                width: parent.width
                title: DesignKit.localized("OK")
                isDefault: true
                onAction: alert.close()
            }
        }
    }
}
