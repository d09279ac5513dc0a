import QtQuick
import PlatformUI
import Vorla.DesignKit

// The family settings steps (access request, family host by phase, remove, leave and end),
// light above dark: scripts/render-qml draws them for people.
Column {
    width: 1000
    height: 4720

    Environment.theme: AppTheme.theme
    Environment.reduceMotion: true

    FamilyStepsColumn { objectName: "lightFamilySteps"; scheme: Environment.Light; height: parent.height / 2 }
    FamilyStepsColumn { objectName: "darkFamilySteps"; scheme: Environment.Dark; height: parent.height / 2 }
}
