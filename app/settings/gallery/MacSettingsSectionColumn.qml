import QtQuick
import PlatformUI
import Vorla.DesignKit
import "../qml"
import Vorla.Settings.Gallery

// The "This computer" section in one colour scheme, one above the other: with the shortcut Alt+Space
// and opening at login on, recording a shortcut, and with the shortcut off. The sections'
// objectNames end in the scheme's name. Inputs: scheme (Environment.Light or .Dark), suffix.
WithScreenBackground {
    id: root

    property int scheme: Environment.Light
    property string suffix: "Light"

    width: 520
    height: 530
    Environment.theme: AppTheme.theme
    Environment.colorScheme: root.scheme
    Environment.reduceMotion: true

    MacSettingsSectionSamples {
        id: samples
    }

    Component.onCompleted: samples.startRecording()

    Column {
        id: column
        x: 16
        y: 10
        width: root.width - 32
        spacing: 16

        MacSettingsSection {
            objectName: "sectionWithShortcut" + root.suffix
            shortcut: samples.withShortcut
            loginItem: samples.loginOn
        }
        MacSettingsSection {
            objectName: "sectionRecording" + root.suffix
            shortcut: samples.recording
            loginItem: samples.loginOff
        }
        MacSettingsSection {
            objectName: "sectionOff" + root.suffix
            shortcut: samples.off
            loginItem: samples.loginOff
        }
    }
}
