import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Reply
import Vorla.Settings
import Vorla.Composer.Bar

// The card the composer bar shows in place of the input bar while the family's host needs
// something first: a badge (a spinner while the card shows progress), the title and message,
// the primary button (the prompt's fix, loading while it fixes, so it cannot be pressed
// twice) and the secondary one (a forced background refresh, disabled while working). The
// texts are HostCardRules'; an empty content draws nothing.
Item {
    id: root

    required property FamilyHostPromptViewModel hostPrompt

    readonly property var content: HostCardRules.content(root.hostPrompt.phase, root.hostPrompt.isFixing,
                                                         root.hostPrompt.isRefreshing, root.hostPrompt.fixFailed)
    readonly property bool hasContent: root.content.title !== undefined
    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property color tint: root.hasContent ? ChainRules.color(root.content.tint, root.scheme) : "transparent"

    objectName: "hostCard"
    visible: root.hasContent
    implicitWidth: 480
    implicitHeight: root.hasContent ? stack.implicitHeight : 0

    ControlGlassSurface {
        anchors.fill: parent
        radius: 16
    }

    Column {
        id: stack
        width: root.width
        padding: 14
        spacing: 12

        Row {
            width: stack.width - 28
            spacing: 12
            Accessible.role: Accessible.StaticText
            Accessible.name: (root.content.title ?? "") + ". " + (root.content.message ?? "")

            Item {
                width: 36 * root.s
                height: 36 * root.s

                SettingsIconBadge {
                    visible: root.content.showsProgress !== true
                    icon: root.content.icon ?? ""
                    tint: root.tint
                }

                Rectangle {
                    objectName: "hostCardProgress"
                    anchors.fill: parent
                    visible: root.content.showsProgress === true
                    radius: 12
                    color: DesignKit.withOpacity(root.tint, 0.15)
                    Accessible.ignored: true

                    StepSpinner {
                        anchors.centerIn: parent
                    }
                }
            }

            Column {
                width: parent.width - 36 * root.s - 12
                spacing: 4

                Text {
                    objectName: "hostCardTitle"
                    width: parent.width
                    text: root.content.title ?? ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: DesignKit.font("Figtree-Bold", 17 * root.s)
                    color: DesignColors.asset("primaryTextColor", root.scheme)
                }

                Text {
                    objectName: "hostCardMessage"
                    width: parent.width
                    text: root.content.message ?? ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: DesignKit.font("Figtree-Regular", 15 * root.s)
                    color: DesignColors.asset("secondaryTextColor", root.scheme)
                }
            }
        }

        ProminentButton {
            objectName: "hostCardAction"
            width: stack.width - 28
            visible: typeof root.content.actionTitle === "string"
            title: root.content.actionTitle ?? ""
            isLoading: root.content.isWorking === true
            capsWidth: true
            onAction: if (!root.hostPrompt.isFixing) root.hostPrompt.fix()
        }

        TextButton {
            objectName: "hostCardSecondary"
            width: stack.width - 28
            visible: typeof root.content.secondaryTitle === "string"
            title: root.content.secondaryTitle ?? ""
            font: DesignKit.font("Figtree-SemiBold", 17 * root.s)
            isDisabled: root.content.isWorking === true
            onAction: root.hostPrompt.refreshInBackground(true)
        }
    }
}
