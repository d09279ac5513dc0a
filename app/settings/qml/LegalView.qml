import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Settings

// The legal page: one card of three rows, the privacy policy and the terms of service (each opens
// its configured page with the environment's open-URL action; the page stays where it is) and the
// software notices (the settings flow shows them). Dividers start under the row titles. No state.
Item {
    id: root
    objectName: "legalView"

    readonly property real s: MacTextSize.scale
    readonly property color accent: DesignColors.asset("accent", Environment.colorScheme)

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    ModalFlowScaffold {
        anchors.fill: parent
        navigation: FlowChrome.pushed("Legal")
        subtitle: null
        subtitleImage: null

        FlowForm {
            objectName: "legalForm"

            SettingsCardGroup {
                objectName: "legalCard"

                SettingsCard {
                    objectName: "legalPrivacyRow"
                    title: "Privacy Policy"
                    subtitle: "How Vorla handles data and protects your privacy."
                    leadingBadge: "ic_shield_check"
                    leadingBadgeTint: root.accent
                    showsChevron: true
                    action: () => SettingsFlowScreens.openLegalDocument("privacy", root)
                }
                SettingsDivider { inset: 36 * root.s + 14 + 12 }
                SettingsCard {
                    objectName: "legalTermsRow"
                    title: "Terms of Service"
                    subtitle: "The agreement that governs your use of Vorla."
                    leadingBadge: "ic_scroll_text"
                    leadingBadgeTint: root.accent
                    showsChevron: true
                    action: () => SettingsFlowScreens.openLegalDocument("terms", root)
                }
                SettingsDivider { inset: 36 * root.s + 14 + 12 }
                SettingsCard {
                    objectName: "legalThirdPartyRow"
                    title: "Third-party software"
                    subtitle: "The libraries, fonts and icons Vorla uses, and their licenses."
                    leadingBadge: "ic_package"
                    leadingBadgeTint: root.accent
                    showsChevron: true
                    action: () => SettingsFlowScreens.showThirdPartySoftware()
                    takesKeyboardOnClick: false
                }
            }
        }
    }
}
