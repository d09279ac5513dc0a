import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Chat
import Vorla.Composer.Bar

// One scheme's worth: on the left each card the bar shows in place of the input bar (encrypted
// access, the family host to connect and after a failed fix, the PIN, the held family pending
// and declined, a linked agent's conversation); on the right the command recovery card after a
// failed attempt, the family audience alert for a chat with two notes and the leave-family
// dialog. The cards take the records the bar's model hands them, written out here.
WithScreenBackground {
    id: column

    required property int scheme
    readonly property string prefix: column.scheme === Environment.Dark ? "dark" : "light"
    readonly property string hostReadsOnly: "Your family\u2019s host reads your chats only to answer them. No one else in your family can."
    readonly property var amber: ({ light: Qt.rgba(245 / 255, 166 / 255, 35 / 255, 1), dark: Qt.rgba(245 / 255, 166 / 255, 35 / 255, 1) })
    readonly property var accent: ({ light: DesignColors.asset("accent", Environment.Light), dark: DesignColors.asset("accent", Environment.Dark) })
    readonly property var errorColor: ({ light: DesignColors.asset("errorColor", Environment.Light), dark: DesignColors.asset("errorColor", Environment.Dark) })

    Environment.colorScheme: column.scheme
    width: 852

    Column {
        x: 24
        y: 24
        width: 480
        spacing: 16

        ComposerActionCard {
            objectName: column.prefix + "CloudSyncCard"
            width: parent.width
            blocker: ({ icon: "ic_cloud_alert", tint: column.errorColor, title: "Encrypted access needs repair",
                        message: "Vorla cannot open the account store on this device.", actionTitle: "Restore access",
                        secondaryTitle: null, isWorking: false, showsProgress: false })
        }
        ComposerActionCard {
            objectName: column.prefix + "HostCard"
            width: parent.width
            blocker: ({ icon: "ic_server", tint: column.amber, title: "Connect to your family\u2019s host",
                        message: column.hostReadsOnly, actionTitle: "Connect", secondaryTitle: null,
                        isWorking: false, showsProgress: false })
        }
        ComposerActionCard {
            objectName: column.prefix + "HostFailedCard"
            width: parent.width
            blocker: ({ icon: "ic_users", tint: column.accent, title: "Set up your family to start chatting",
                        message: "That didn\u2019t finish. Try again.", actionTitle: "Set up", secondaryTitle: "Details",
                        isWorking: false, showsProgress: false })
        }
        ComposerActionCard {
            objectName: column.prefix + "PinCard"
            width: parent.width
            blocker: ({ icon: "ic_key_round", tint: column.amber, title: "Set a PIN to keep chatting",
                        message: "Your PIN is how you get back into your chats on a new device.", actionTitle: "Set PIN",
                        secondaryTitle: null, isWorking: false, showsProgress: false })
        }
        ComposerActionCard {
            objectName: column.prefix + "HeldPendingCard"
            width: parent.width
            blocker: ({ icon: "ic_users", tint: column.accent, title: "Waiting for your family to let you back in",
                        message: "Someone in your family needs to approve your request before Vorla can answer you again.",
                        actionTitle: null, secondaryTitle: "Cancel request", isWorking: true, showsProgress: true })
        }
        ComposerActionCard {
            objectName: column.prefix + "HeldDeclinedCard"
            width: parent.width
            blocker: ({ icon: "ic_users", tint: column.accent, title: "Your family declined your request",
                        message: "Ask again, or leave the family to start your own.", actionTitle: "Ask again",
                        secondaryTitle: "Leave family", isWorking: false, showsProgress: false })
        }
        ComposerActionCard {
            objectName: column.prefix + "AgentCard"
            width: parent.width
            blocker: ({ icon: "ic_bot", tint: column.accent, title: "From Scout",
                        message: "An agent you linked started this conversation. Only it can add to it.",
                        actionTitle: "Open Agents", secondaryTitle: null, isWorking: false, showsProgress: false })
        }
    }

    Column {
        x: 528
        y: 24
        width: 300
        spacing: 24

        ChatCommandRecoveryView {
            objectName: column.prefix + "RecoveryCard"
            width: parent.width
            recovery: ({ action: "SEND", text: "Book a table for four on Friday at seven, somewhere quiet near the river" })
            failed: true
            showsText: true
        }

        // The alerts as the bar opens them, each held in place over its own stand.
        Item {
            id: audienceStand
            objectName: column.prefix + "AudienceAlert"
            width: parent.width
            height: audienceAlert.height

            ErrorAlert {
                id: audienceAlert
                parent: audienceStand
                anchors.centerIn: audienceStand
                modal: false
                title: "Move this chat to your family?"
                text: "Everyone in your family will see this whole chat, and you can\u2019t make it private again. Moving its notes puts them on your family\u2019s home."
                buttons: [{ title: "Move chat and its 2 notes", role: "" }, { title: "Move chat only", role: "" },
                          { title: "Cancel", role: "cancel" }]
            }
        }

        Item {
            id: leaveStand
            objectName: column.prefix + "LeaveFamilyAlert"
            width: parent.width
            height: leaveAlert.height

            ErrorAlert {
                id: leaveAlert
                parent: leaveStand
                anchors.centerIn: leaveStand
                modal: false
                title: "Leave your family?"
                text: "You won\u2019t see your family\u2019s shared chats anymore. You can start your own family afterward."
                buttons: [{ title: "Leave family", role: "destructive" }, { title: "Cancel", role: "cancel" }]
            }
        }
    }
}
