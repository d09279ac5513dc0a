import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Settings
import Vorla.Family

// The body of the access request step: the hero (pushed without a title, "ic_users", the
// headline and what approving gives), the three facts (who asks, the device, when) on one card,
// then "Only approve if …", the acknowledgment (disabled while a decision is sent), "Approve"
// (loading while working, enabled only when the state allows approving) and "Decline"
// (enabled only when the state allows declining). The state's error is the hero's error line;
// the back control is out of the way while working.
// Inputs in order: state, request (one of the state's request maps), onAcknowledged,
// onApprove, onDecline.
Item {
    id: root
    objectName: "familyAccessRequestContent"

    property var state: ({})
    property var request: ({})
    signal acknowledged(bool value)
    signal approve()
    signal decline()

    readonly property real s: MacTextSize.scale
    readonly property color accent: DesignColors.asset("accent", Environment.colorScheme)

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    HeroFlowScreen {
        anchors.fill: parent
        navigation: FlowChrome.pushed(null)
        isWorking: root.state.isWorking === true
        iconName: "ic_users"
        iconBoxSize: 64
        iconSize: 32
        iconTint: root.accent
        headline: DesignKit.localized("family.request.headline", "Family access request")
        headlineFont: DesignKit.font("Figtree-Bold", 32 * root.s)
        description: DesignKit.localized("family.request.statement",
                                         "Approving gives this device your family’s shared chats, including past ones. It never shows you their personal chats.")
        descriptionFont: DesignKit.font("Figtree-Medium", 15.5 * root.s)
        descriptionTone: FlowChrome.Secondary
        maxContentWidth: 640
        scrollActions: false
        errorMessage: root.state.errorMessage ?? null
        entry: null
        mainContent: FamilyGlassCard {
            objectName: "familyAccessRequestFacts"
            SettingsCard {
                objectName: "familyAccessRequestWho"
                width: parent.width
                title: DesignKit.localized("family.request.who", "Who is asking")
                subtitle: DesignKit.localized("family.request.unknownMemberTitle", "A family member")
            }
            SettingsDivider { inset: 14 }
            SettingsCard {
                objectName: "familyAccessRequestDevice"
                width: parent.width
                title: DesignKit.localized("family.request.device", "Device")
                subtitle: root.request.deviceText ?? ""
            }
            SettingsDivider { inset: 14 }
            SettingsCard {
                objectName: "familyAccessRequestTime"
                width: parent.width
                title: DesignKit.localized("family.request.requested", "Requested")
                subtitle: root.request.requestedText ?? ""
            }
        }
        actions: Column {
            spacing: 12
            Text {
                objectName: "familyAccessRequestOnlyIf"
                width: parent.width
                text: DesignKit.localized("family.request.onlyApproveIf",
                                          "Only approve if " + DesignKit.localized("family.request.unknownMember", "your family member")
                                          + " told you they’re setting up a new device.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                font: DesignKit.font("Figtree-Regular", 15 * root.s)
                color: DesignColors.asset("secondaryTextColor", Environment.colorScheme)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            FlowAcknowledgment {
                objectName: "familyAccessRequestAcknowledgment"
                width: parent.width
                label: DesignKit.localized("family.request.acknowledgment", "I understand this device will get our shared history")
                isOn: root.state.acknowledged === true
                isDisabled: root.state.isWorking === true
                tint: root.accent
                isDestructive: false
                onChange: value => root.acknowledged(value)
            }
            ProminentButton {
                objectName: "familyAccessRequestApprove"
                width: parent.width
                title: DesignKit.localized("family.request.approve", "Approve")
                isLoading: root.state.isWorking === true
                keepsKeyboard: true
                isDisabled: root.state.canApprove !== true
                isDestructive: false
                capsWidth: true
                onAction: root.approve()
            }
            TextButton {
                objectName: "familyAccessRequestDecline"
                width: parent.width
                title: DesignKit.localized("family.request.decline", "Decline")
                font: DesignKit.font("Figtree-SemiBold", 20 * root.s)
                isDestructive: false
                isInline: false
                keepsKeyboard: true
                isDisabled: root.state.canDecline !== true
                onAction: root.decline()
            }
        }
    }
}
