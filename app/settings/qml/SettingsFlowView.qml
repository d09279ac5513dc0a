import QtQuick
import Vorla.DesignKit
import Vorla.Settings
import Vorla.SignIn

// The page of one settings step, and nothing more: no state, no chrome, no navigation of its
// own (each page's scaffold draws its navigation; a pushed page's back control calls the
// environment's "dismiss", which the sheet answers). Pages built in an OwnedViewModel get their
// view model from its factory, once per visit; the others make their own. The "Vodora &
// Devozovu", invite, family host, access request, remove-member and leave steps show the family
// screens' pages (found at run time: that module builds on this one; a process without it shows
// an empty frame); the devices and activity steps show their pages; DISMISS (and a name that is
// no step) shows nothing. PIN setup asks
// the settings flow each time it is built whether it is the flow's first step: then it is a
// modal root with the close title "Close" that ends the flow, else a pushed page without title.
// Inputs: step (a SettingsFlowStep name).
Item {
    id: root
    objectName: "settingsFlowView"

    property string step: "SETTINGS_MAIN"

    readonly property string page: SettingsFlowScreens.pageFor(root.step)
    readonly property string familySource: SettingsFlowScreens.familyPageSource(root.page)
    readonly property QtObject shown: screen.item

    width: parent ? parent.width : 640
    height: parent ? parent.height : 760

    Loader {
        id: screen
        anchors.fill: parent
        sourceComponent: {
            switch (root.page) {
            case "main": return main
            case "editEmail": return editEmail
            case "preferredName": return preferredName
            case "confirmEmailChange": return confirmEmailChange
            case "verifyEmailChange": return verifyEmailChange
            case "devices": return devices
            case "accessActivity": return accessActivity
            case "cloudSync":
            case "invite":
            case "runner":
            case "familyAccessRequest":
            case "removeFamilyMember":
            case "leaveFamily": return family
            case "pinSetup": return pinSetup
            case "legal": return legal
            case "thirdPartySoftware": return thirdPartySoftware
            case "signOut": return signOut
            case "deleteAccount": return deleteAccount
            default: return null
            }
        }
    }

    // Qt 6.4's lint takes the components' reads of the view for unqualified ones.
    // qmllint disable unqualified
    Component {
        id: main
        OwnedViewModel {
            objectName: "settingsMainHolder"
            factory: holder => SettingsFlowScreens.settingsMainViewModel(holder)
            content: Component { SettingsMainView {} }
        }
    }
    Component {
        id: editEmail
        OwnedViewModel {
            objectName: "editEmailHolder"
            factory: holder => SettingsSignInScreens.editEmailViewModel(holder)
            content: Component { EditEmailView {} }
        }
    }
    Component {
        id: preferredName
        OwnedViewModel {
            objectName: "preferredNameHolder"
            factory: holder => LoginFlowScreens.preferredNameViewModel(false, holder)
            content: Component { PreferredNameView {} }
        }
    }
    Component {
        id: confirmEmailChange
        OwnedViewModel {
            objectName: "emailChangeConfirmationHolder"
            factory: holder => SettingsSignInScreens.emailChangeConfirmationViewModel(holder)
            content: Component { EmailChangeConfirmationView {} }
        }
    }
    Component {
        id: verifyEmailChange
        OwnedViewModel {
            objectName: "emailChangeVerificationHolder"
            factory: holder => SettingsSignInScreens.emailChangeVerificationViewModel(holder)
            content: Component {
                EmailVerificationView {
                    navigation: FlowChrome.pushed(null)
                }
            }
        }
    }
    Component {
        id: devices
        DevicesView {}
    }
    Component {
        id: accessActivity
        AccessActivityView {}
    }
    Component {
        id: family
        Loader {
            objectName: "settingsFamilyPage"
            source: root.familySource
        }
    }
    Component {
        id: pinSetup
        PinSetupView {
            host: "settings"
            navigation: SettingsFlowScreens.isPinSetupRoot()
                        ? FlowChrome.modalRoot("", "Close", () => SettingsFlowScreens.dismiss())
                        : FlowChrome.pushed(null)
        }
    }
    Component {
        id: legal
        LegalView {}
    }
    Component {
        id: thirdPartySoftware
        ThirdPartySoftwareView {}
    }
    Component {
        id: signOut
        OwnedViewModel {
            objectName: "signOutHolder"
            factory: holder => SettingsFlowScreens.signOutViewModel(holder)
            content: Component { SignOutView {} }
        }
    }
    Component {
        id: deleteAccount
        OwnedViewModel {
            objectName: "deleteAccountHolder"
            factory: holder => SettingsFlowScreens.deleteAccountViewModel(holder)
            content: Component { DeleteAccountView {} }
        }
    }
    // qmllint enable unqualified
}
