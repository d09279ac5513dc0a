import QtQuick
import PlatformUI
import Vorla.DesignKit

// Every phase of the onboarding family step, light above dark: scripts/render-qml draws them
// for people.
Column {
    width: lightSteps.width
    height: lightSteps.height + darkSteps.height

    Environment.theme: AppTheme.theme
    Environment.reduceMotion: true

    FamilyStepColumn { id: lightSteps; objectName: "lightSteps"; prefix: "light"; scheme: Environment.Light }
    FamilyStepColumn { id: darkSteps; objectName: "darkSteps"; prefix: "dark"; scheme: Environment.Dark }
}
