import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit

// The preferred-name page of a variant, without state of its own. Sign-up: the hero page "What
// should Vorla call you?" with the field, "Continue" and "Skip for now". Settings: the pushed
// step "Edit Preferred Name" with the field and "Update". The primary button is the default
// one (Return saves) and shows the save running, while the field and "Skip for now" are
// disabled: the keyboard in the field goes to it as it works (`takesKeyboard`). The field takes the focus 0.5 s after the page shows.
// Inputs in order: isSignup, name (nameEdited out), isSaving, onSave (the signal `save`),
// onSkip (`skip`).
Item {
    id: root
    objectName: "preferredNameContent"

    property bool isSignup: true
    property string name
    property bool isSaving: false
    signal nameEdited(string name)
    signal save()
    signal skip()

    readonly property real s: MacTextSize.scale
    // The field of the variant shown.
    property Item nameField: null

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    // The variant's page, made once. Qt 6.4's lint takes the components' reads of the page for
    // unqualified ones.
    // qmllint disable unqualified
    Loader {
        objectName: "preferredNameSignup"
        anchors.fill: parent
        active: root.isSignup
        sourceComponent: Item {
            Component.onCompleted: root.nameField = signupField
            FocusAfterDelay { target: signupField }
            HeroFlowScreen {
                objectName: "preferredNameHero"
                anchors.fill: parent
                navigation: FlowChrome.inherited()
                iconName: null
                iconBoxSize: 64
                iconSize: 32
                iconTint: DesignColors.asset("accent", Environment.colorScheme)
                headline: "What should Vorla call you?"
                headlineFont: DesignKit.font("Figtree-Bold", 32 * root.s)
                description: "Add your preferred name, or skip for now."
                descriptionFont: DesignKit.font("Figtree-Medium", 15.5 * root.s)
                descriptionTone: FlowChrome.Secondary
                maxContentWidth: 640
                scrollActions: false
                errorMessage: null
                entry: FlowChrome.Field
                mainContent: Column {
                    spacing: 12
                    topPadding: 14
                    TextInput {
                        id: signupField
                        objectName: "preferredNameField"
                        width: parent.width
                        placeholder: "Preferred name"
                        text: root.name
                        isDisabled: root.isSaving
                        textContentType: null
                        leadingIcon: "ic_user"
                        isSecure: false
                        Accessible.name: "Preferred name"
                        onTextEdited: edited => root.nameEdited(edited)
                    }
                }
                actions: Column {
                    spacing: 12
                    ProminentButton {
                        objectName: "preferredNameSave"
                        width: parent.width
                        title: "Continue"
                        isLoading: root.isSaving
                        keepsKeyboard: true
                        takesKeyboard: true
                        isDefault: true
                        capsWidth: true
                        onAction: root.save()
                    }
                    TextButton {
                        objectName: "preferredNameSkip"
                        width: parent.width
                        title: "Skip for now"
                        isDisabled: root.isSaving
                        font: DesignKit.font("Figtree-SemiBold", 20 * root.s)
                        onAction: root.skip()
                    }
                }
            }
        }
    }

    Loader {
        objectName: "preferredNameSettings"
        anchors.fill: parent
        active: !root.isSignup
        sourceComponent: Item {
            Component.onCompleted: root.nameField = settingsField
            FocusAfterDelay { target: settingsField }
            ModalFlowScaffold {
                objectName: "preferredNameScaffold"
                anchors.fill: parent
                navigation: FlowChrome.pushed("Edit Preferred Name")
                subtitle: null
                subtitleImage: null
                FlowForm {
                    spacing: 16
                    Column {
                        width: parent.width
                        spacing: 12
                        TextInput {
                        id: settingsField
                        objectName: "preferredNameField"
                        width: parent.width
                        placeholder: "Preferred name"
                        text: root.name
                        isDisabled: root.isSaving
                        textContentType: null
                        leadingIcon: "ic_user"
                        isSecure: false
                        Accessible.name: "Preferred name"
                        onTextEdited: edited => root.nameEdited(edited)
                    }
                    }
                    ProminentButton {
                        objectName: "preferredNameSave"
                        width: parent.width
                        title: "Update"
                        isLoading: root.isSaving
                        keepsKeyboard: true
                        takesKeyboard: true
                        isDefault: true
                        capsWidth: true
                        onAction: root.save()
                    }
                }
            }
        }
    }
}
