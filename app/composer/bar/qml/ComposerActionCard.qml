import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components

// The card the composer bar shows in place of the input bar while the assistant cannot answer:
// the badge (a 36-point spinner in the tint on the tint at 15 % while the blocker shows
// progress), the title and message, the primary button (loading while working, the keyboard kept
// on it once pressed) and the secondary text button (disabled while working), each only when the blocker has it. On regular
// glass, 14 inside, corners of 16; the first row reads as one element; sizes follow the text
// scale. The texts are the blocker's (ChatComposerBarModel.blocker), drawn as plain text.
// Inputs in order: blocker, onAction, onSecondaryAction.
Item {
    id: root

    required property var blocker
    property var onAction: null
    property var onSecondaryAction: null

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property color tint: root.blocker && root.blocker.tint
                                  ? (root.scheme === Environment.Dark ? root.blocker.tint.dark : root.blocker.tint.light)
                                  : "transparent"
    readonly property bool isWorking: root.blocker !== null && root.blocker.isWorking === true
    // The buttons the blocker has. Their titles follow the blocker alone, not whether they show
    // yet: a title given as the card was loaded, hidden a moment in its loader, changed as it
    // showed, and a reader was told the button renamed as it came.
    readonly property bool hasAction: root.blocker !== null && typeof root.blocker.actionTitle === "string"
    readonly property bool hasSecondary: root.blocker !== null && typeof root.blocker.secondaryTitle === "string"

    objectName: "composerActionCard"
    implicitWidth: 480
    implicitHeight: stack.implicitHeight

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
            Accessible.name: root.blocker ? DesignKit.sentences([root.blocker.title, root.blocker.message]) : ""

            Item {
                width: 36 * root.s
                height: 36 * root.s

                SettingsIconBadge {
                    objectName: "composerActionCardBadge"
                    visible: !root.blocker || root.blocker.showsProgress !== true
                    icon: root.blocker ? root.blocker.icon : ""
                    tint: root.tint
                }

                Rectangle {
                    objectName: "composerActionCardProgress"
                    anchors.fill: parent
                    visible: root.blocker !== null && root.blocker.showsProgress === true
                    radius: 12
                    color: DesignKit.withOpacity(root.tint, 0.15)
                    Accessible.ignored: true

                    StepSpinner {
                        anchors.centerIn: parent
                        arcColor: root.tint
                    }
                }
            }

            Column {
                width: parent.width - 36 * root.s - 12
                spacing: 4

                Text {
                    objectName: "composerActionCardTitle"
                    width: parent.width
                    text: root.blocker ? root.blocker.title : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: DesignKit.font("Figtree-Bold", 17 * root.s)
                    color: DesignColors.asset("primaryTextColor", root.scheme)
                    Accessible.ignored: true
                }

                Text {
                    objectName: "composerActionCardMessage"
                    width: parent.width
                    text: root.blocker ? root.blocker.message : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: DesignKit.font("Figtree-Regular", 15 * root.s)
                    color: DesignColors.asset("secondaryTextColor", root.scheme)
                    Accessible.ignored: true
                }
            }
        }

        ProminentButton {
            objectName: "composerActionCardAction"
            width: stack.width - 28
            visible: root.hasAction
            title: root.hasAction ? root.blocker.actionTitle : ""
            isLoading: root.isWorking
            // Pressed, it keeps the keyboard while the card works (a repair run's "Connect"): the
            // keyboard goes on from it once the card gives way, straight to what takes it then.
            keepsKeyboard: true
            capsWidth: true
            onAction: if (typeof root.onAction === "function") root.onAction() // qmllint disable type
        }

        TextButton {
            objectName: "composerActionCardSecondary"
            width: stack.width - 28
            visible: root.hasSecondary
            title: root.hasSecondary ? root.blocker.secondaryTitle : ""
            font: DesignKit.font("Figtree-SemiBold", 17 * root.s)
            isDisabled: root.isWorking
            keepsKeyboard: true
            onAction: if (typeof root.onSecondaryAction === "function") root.onSecondaryAction() // qmllint disable type
        }
    }
}
