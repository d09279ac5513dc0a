import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Chat

// The card shown while the host has not confirmed a command of the open conversation (or the
// conversation must be reloaded): the action's badge, title and explanation
// (CommandRecoveryRules.wording), the command's text between curly quotes on at most two lines
// when `showsText`, the failure line after a failed attempt, and one prominent button (the
// refresh icon for every action, loading and unpressable while recovering, never the default
// button) that calls `onRecover` with the card's recovery. On regular glass, 14 inside, corners
// of 16; the first row reads as one element. Sizes follow the text scale. It keeps no state.
// Inputs in order: recovery ({action, text}), isRecovering, failed, showsText, onRecover
// (called with the recovery).
Item {
    id: root

    required property var recovery
    property bool isRecovering: false
    property bool failed: false
    property bool showsText: false
    property var onRecover: null

    readonly property int scheme: Environment.colorScheme
    readonly property real s: MacTextSize.scale
    readonly property var wording: CommandRecoveryRules.wording(root.recovery ? root.recovery.action : null)
    readonly property bool quotes: root.showsText && root.recovery !== null && typeof root.recovery.text === "string"

    objectName: "chat-command-recovery"
    implicitWidth: 480
    implicitHeight: column.implicitHeight + 28
    Accessible.role: Accessible.Grouping
    Accessible.name: "chat-command-recovery"

    ControlGlassSurface {
        anchors.fill: parent
        radius: 16
    }

    Column {
        id: column
        x: 14
        y: 14
        width: root.width - 28
        spacing: 12

        Row {
            width: parent.width
            spacing: 12
            Accessible.role: Accessible.StaticText
            Accessible.name: DesignKit.sentences([title.text, root.quotes ? quote.text : "", explanation.text,
                                                  root.failed ? failure.text : ""])

            SettingsIconBadge {
                objectName: "commandRecoveryBadge"
                icon: root.wording.badgeIcon ?? ""
                tint: DesignColors.asset("accent", root.scheme)
                Accessible.ignored: true
            }

            Column {
                width: parent.width - x
                spacing: 4

                Text {
                    id: title
                    objectName: "commandRecoveryTitle"
                    width: parent.width
                    text: DesignKit.localized(root.wording.title ?? "")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: DesignKit.font("Figtree-Bold", 17 * root.s)
                    color: DesignColors.asset("primaryTextColor", root.scheme)
                    Accessible.ignored: true
                }

                Text {
                    id: quote
                    objectName: "commandRecoveryQuote"
                    width: parent.width
                    visible: root.quotes
                    text: root.quotes ? "\u201C" + root.recovery.text + "\u201D" : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font: DesignKit.font("Figtree-Regular", 15 * root.s)
                    color: DesignColors.asset("primaryTextColor", root.scheme)
                    Accessible.ignored: true
                }

                Text {
                    id: explanation
                    objectName: "commandRecoveryExplanation"
                    width: parent.width
                    text: DesignKit.localized(root.wording.explanation ?? "")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: DesignKit.font("Figtree-Regular", 15 * root.s)
                    color: DesignColors.asset("secondaryTextColor", root.scheme)
                    Accessible.ignored: true
                }

                Text {
                    id: failure
                    objectName: "commandRecoveryFailure"
                    width: parent.width
                    visible: root.failed
                    text: DesignKit.localized("Still couldn\u2019t confirm. Check your connection and try again.")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: DesignKit.font("Figtree-Regular", 13 * root.s)
                    color: DesignColors.asset("errorColor", root.scheme)
                    Accessible.ignored: true
                }
            }
        }

        ProminentButton {
            objectName: "commandRecoveryButton"
            width: parent.width
            title: DesignKit.localized(root.wording.buttonTitle ?? "")
            icon: "ic_refresh_cw"
            isLoading: root.isRecovering
            capsWidth: true
            onAction: {
                if (!root.isRecovering && typeof root.onRecover === "function")
                    root.onRecover(root.recovery) // qmllint disable type
            }
        }
    }
}
