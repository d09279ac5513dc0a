import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Onboarding

// The terms step, light and dark (the dark one with the agreement ticked): scripts/render-qml
// draws it for people.
Row {
    width: 2 * 560
    height: 820

    Environment.theme: AppTheme.theme

    LegalAcknowledgmentView {
        width: 560
        height: 820
        Environment.colorScheme: Environment.Light
    }
    LegalAcknowledgmentView {
        width: 560
        height: 820
        Environment.colorScheme: Environment.Dark
        legalAcknowledged: true
    }
}
