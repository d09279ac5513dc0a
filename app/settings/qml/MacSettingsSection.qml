import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit

// The section for this computer: "This computer" over one card with the quick chat's shortcut
// recorder and "Open at login". The recorder shows the shortcut's key cap (a button that starts
// recording, with the clear button beside it), "Record shortcut" while there is none, or "Type a
// shortcut" inside an accent capsule border while it records. The owner's and the login item's
// problems show as alerts; closing one clears its problem. Opening at login is read again when
// the section appears and whenever the application becomes active while it is shown; a recording
// ends when the section goes.
// It draws like the page's other sections (header, then one rounded card of 16) with the design
// kit's pieces alone, so that it loads without the rest of the settings module.
// Inputs in order: shortcut (the shortcut owner), loginItem (the login-item model).
Column {
    id: root
    objectName: "macSettingsSection"

    property var shortcut: MacQuickChatShortcut
    property var loginItem: MacLoginItem

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property int appPhase: MacAppPhase.phase
    readonly property color primaryText: DesignColors.asset("primaryTextColor", root.scheme)
    readonly property color secondaryText: DesignColors.asset("secondaryTextColor", root.scheme)
    readonly property color accent: DesignColors.asset("accent", root.scheme)
    readonly property bool isRecording: root.shortcut.isRecording
    readonly property bool hasKeys: root.shortcut.hasKeys

    width: parent ? parent.width : implicitWidth
    spacing: 12

    Component.onCompleted: root.loginItem.refresh()
    Component.onDestruction: root.shortcut.stopRecording()
    onVisibleChanged: {
        if (root.visible)
            root.loginItem.refresh()
        else
            root.shortcut.stopRecording()
    }
    onAppPhaseChanged: {
        if (root.appPhase === Environment.Active && root.visible)
            root.loginItem.refresh()
    }

    // The key cap: the text on one line, 14 at each side, at least 34 high.
    component KeyCap: Text {
        textFormat: Text.PlainText
        leftPadding: 14
        rightPadding: 14
        height: Math.max(34, implicitHeight)
        verticalAlignment: Text.AlignVCenter
        font: DesignKit.font("Figtree-SemiBold", 17 * MacTextSize.scale)
        maximumLineCount: 1
        elide: Text.ElideNone
    }

    SectionHeader {
        objectName: "macSettingsSectionHeader"
        width: root.width
        title: "This computer"
        subtitle: null
        titleFont: DesignKit.font("Figtree-SemiBold", 20 * root.s)
        subtitleFont: DesignKit.font("Figtree-Regular", 15 * root.s)
        topPadding: 12
    }

    RoundedCard {
        objectName: "macSettingsCard"
        cornerRadius: 16
        width: root.width
        implicitHeight: card.implicitHeight
        height: card.implicitHeight

        Column {
            id: card
            width: parent.width

            Item {
                objectName: "macShortcutRow"
                width: parent.width
                implicitHeight: Math.max(label.implicitHeight, recorder.height) + 24
                height: implicitHeight

                Text {
                    id: label
                    objectName: "macShortcutLabel"
                    textFormat: Text.PlainText
                    anchors.left: parent.left
                    anchors.leftMargin: 14
                    anchors.right: recorder.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: DesignKit.localized("Quick chat")
                    font: DesignKit.font("Figtree-Bold", 17 * root.s)
                    color: root.primaryText
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }

                Item {
                    id: recorder
                    objectName: "macShortcutRecorder"
                    anchors.right: parent.right
                    anchors.rightMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    width: cap.width + (clear.visible ? clear.width - 12 : 0)
                    height: cap.height

                    MacControlGlass {
                        anchors.fill: parent
                    }

                    T.AbstractButton {
                        id: cap
                        objectName: "macShortcutKeyCap"
                        width: capText.implicitWidth
                        height: capText.height
                        padding: 0
                        // The shortcut as it is spoken (Qt's accessibility has no value of a button: it
                        // follows the label in the name).
                        readonly property string spokenValue: root.hasKeys ? root.shortcut.modifierNames
                                                                           : DesignKit.localized("None")

                        // While recording it is no button (a click anywhere ends the recording),
                        // but it keeps the keyboard: disabled, it would drop it to the sheet.
                        Accessible.role: root.isRecording ? Accessible.StaticText : Accessible.Button
                        Accessible.name: root.isRecording ? capText.text
                                                          : DesignKit.localized("Quick chat shortcut") + ", " + cap.spokenValue
                        Accessible.description: root.isRecording ? DesignKit.localized("Escape keeps the shortcut you have")
                                                                 : DesignKit.localized("Records a new shortcut")
                        ToolTip.text: DesignKit.localized("Change the shortcut")
                        ToolTip.visible: cap.hovered && !root.isRecording
                        ToolTip.delay: 500

                        // The template brings no content of its own to defer to.
                        contentItem: KeyCap { // qmllint disable deferred-property-id
                            id: capText
                            objectName: "macShortcutKeyCapText"
                            text: root.isRecording ? DesignKit.localized("Type a shortcut")
                                  : root.hasKeys ? root.shortcut.displayText
                                  : DesignKit.localized("Record shortcut")
                            color: root.isRecording || !root.hasKeys ? root.secondaryText : root.primaryText
                            Accessible.ignored: true
                        }

                        onClicked: root.shortcut.startRecording()
                    }

                    T.AbstractButton {
                        id: clear
                        objectName: "macShortcutClear"
                        x: cap.width - 12
                        width: 34
                        height: 34
                        anchors.verticalCenter: parent.verticalCenter
                        padding: 0
                        visible: root.hasKeys && !root.isRecording
                        Accessible.role: Accessible.Button
                        Accessible.name: DesignKit.localized("Clear quick chat shortcut")
                        ToolTip.text: DesignKit.localized("Clear the shortcut")
                        ToolTip.visible: clear.hovered
                        ToolTip.delay: 500

                        // The template brings no content of its own to defer to.
                        contentItem: Item { // qmllint disable deferred-property-id
                            Image {
                                anchors.centerIn: parent
                                width: 16 * root.s
                                height: 16 * root.s
                                fillMode: Image.PreserveAspectFit
                                cache: false
                                sourceSize: Qt.size(width, height) // qmllint disable type
                                source: Lumar.templateIcon(AppTheme.theme.iconSource("ic_x"), root.secondaryText)
                                Accessible.ignored: true
                            }
                        }

                        onClicked: root.shortcut.clear()
                    }

                    Rectangle {
                        objectName: "macShortcutRecordingBorder"
                        anchors.fill: parent
                        radius: height / 2
                        color: "transparent"
                        border.width: 2
                        border.color: root.accent
                        visible: root.isRecording
                    }
                }
            }

            Rectangle {
                objectName: "macSettingsDivider"
                x: 14
                width: parent.width - 14
                height: 1
                color: DesignColors.asset("borderColorSubtle", root.scheme)
            }

            VorlaToggle {
                objectName: "macOpenAtLoginRow"
                width: parent.width
                title: DesignKit.localized("Open at login")
                isOn: root.loginItem.isOn
                onToggled: value => root.loginItem.setOn(value)
            }
        }
    }

    ErrorAlert {
        objectName: "macShortcutProblemAlert"
        title: DesignKit.localized("Choose another shortcut")
        text: root.shortcut.hasProblem ? root.shortcut.problem : null
        onDismiss: root.shortcut.clearProblem()
    }

    ErrorAlert {
        objectName: "macLoginItemProblemAlert"
        title: DesignKit.localized("Open at login didn’t change")
        text: root.loginItem.hasProblem ? root.loginItem.problem : null
        onDismiss: root.loginItem.clearProblem()
    }
}
