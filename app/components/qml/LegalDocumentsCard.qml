import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Components

// The two legal documents as two rows of a rounded card of 16: "Privacy Policy" and "Terms of
// Service", each with its subtitle, icon and chevron, a divider inset 14 between them. Choosing
// a row runs that row's action; the card opens nothing itself.
// Inputs in order: openPrivacy, openTerms.
RoundedCard {
    id: root

    signal openPrivacy()
    signal openTerms()

    objectName: "legalDocumentsCard"
    cornerRadius: 16
    width: parent ? parent.width : implicitWidth
    implicitWidth: rows.implicitWidth
    implicitHeight: rows.implicitHeight

    Column {
        id: rows
        width: root.width

        SettingsCard {
            objectName: "privacyRow"
            title: DesignKit.localized("Privacy Policy")
            subtitle: DesignKit.localized("How Vorla handles data and protects your privacy.")
            leadingIcon: "ic_shield_check"
            showsChevron: true
            action: () => root.openPrivacy()
        }

        Rectangle {
            objectName: "legalDivider"
            x: 14
            width: rows.width - 28
            height: 1
            color: DesignColors.asset("borderColorSubtle", Environment.colorScheme)
        }

        SettingsCard {
            objectName: "termsRow"
            title: DesignKit.localized("Terms of Service")
            subtitle: DesignKit.localized("The agreement that governs your use of Vorla.")
            leadingIcon: "ic_scroll_text"
            showsChevron: true
            action: () => root.openTerms()
        }
    }
}
