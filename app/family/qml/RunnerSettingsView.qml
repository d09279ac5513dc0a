import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Settings
import Vorla.Family

// The family host page, over a RunnerSettingsViewModel of its own (made with the page, released
// with it; it observes while the page is shown): pushed "Family host" with its refresh offer
// ("Check your family’s host again", off while busy), a scrolled column (640 at most, 16 in) of
// the status header, then by phase the ready block ("Answers for you in", the two rows and
// "Revoke access to my chats") or the action card (the phase's message and its one button), the
// error text and "Try again". "Revoke access to my chats" asks first; the alert's "Revoke
// access" confirms, its "Cancel" (also Escape) keeps the access.
// Inputs: viewModel (made by the page unless given); `page` is its page unless given.
Item {
    id: root
    objectName: "runnerSettingsView"

    property RunnerSettingsViewModel viewModel: RunnerSettingsViewModel {}
    property var page: root.viewModel ? root.viewModel.page : ({})

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property color accent: DesignColors.asset("accent", root.scheme)
    readonly property bool busy: root.page.busy === true
    readonly property var button: root.page.button ?? null

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    Component.onCompleted: {
        if (root.viewModel)
            root.viewModel.observe()
    }
    Component.onDestruction: {
        if (root.viewModel)
            root.viewModel.stopObserving()
    }

    MacRefreshControl {
        objectName: "runnerSettingsRefresh"
        anchors.fill: parent
        help: DesignKit.localized("Check your family’s host again")
        isDisabled: root.busy
        action: root.viewModel ? root.viewModel.refreshAction : noRefresh.value

        ModalFlowScaffold {
            anchors.fill: parent
            navigation: FlowChrome.pushed(DesignKit.localized("Family host"))
            subtitle: null
            subtitleImage: null

            Flickable {
                id: scroller
                objectName: "runnerSettingsScroll"
                readonly property real headerInset: scroller.Environment.named.macFlowHeaderInset ?? 0 // qmllint disable type
                anchors.fill: parent
                topMargin: scroller.headerInset
                contentWidth: width
                contentHeight: column.implicitHeight + 32
                clip: true
                boundsBehavior: Flickable.DragOverBounds
                ScrollBar.vertical: ScrollBar {}
                onDragEnded: {
                    if (scroller.verticalOvershoot < -64 && !root.busy && root.viewModel)
                        root.viewModel.perform("refresh")
                }

                Column {
                    id: column
                    x: Math.max(16, (scroller.width - width) / 2)
                    y: 16
                    width: Math.min(640, scroller.width - 32)
                    spacing: 28

                    StatusHeader {
                        objectName: "runnerSettingsHeader"
                        width: column.width
                        iconName: "ic_server"
                        tint: root.accent
                        title: root.page.title ?? ""
                        message: root.page.message ?? ""
                        detail: null
                        isLoading: root.page.headerLoading === true
                    }

                    // The ready block.
                    Column {
                        objectName: "runnerSettingsReady"
                        visible: root.page.block === "ready"
                        width: column.width
                        spacing: 28

                        Column {
                            width: parent.width
                            spacing: 12
                            SectionHeader {
                                width: parent.width
                                title: DesignKit.localized("Answers for you in")
                                titleFont: DesignKit.font("Figtree-SemiBold", 20 * root.s)
                                subtitleFont: DesignKit.font("Figtree-Regular", 15 * root.s)
                                topPadding: 12
                            }
                            // qmllint disable unqualified
                            FamilyGlassCard {
                                width: parent.width
                                SettingsRow {
                                    width: parent.width
                                    title: DesignKit.localized("Family chats")
                                    subtitle: DesignKit.localized("Shared with everyone in your family")
                                    leading: Component { SettingsIconBadge { icon: "ic_users"; tint: root.accent } }
                                }
                                SettingsDivider { inset: 36 * root.s + 26 }
                                SettingsRow {
                                    width: parent.width
                                    title: DesignKit.localized("Your personal chats")
                                    subtitle: DesignKit.localized("No one else in your family can see them")
                                    leading: Component { SettingsIconBadge { icon: "ic_lock"; tint: root.accent } }
                                }
                            }
                            // qmllint enable unqualified
                        }
                        SecondaryButton {
                            objectName: "runnerSettingsRevoke"
                            width: parent.width
                            title: DesignKit.localized("Revoke access to my chats")
                            isDisabled: root.page.revokeDisabled === true
                            isCompact: false
                            tint: DesignColors.asset("errorColor", root.scheme)
                            leadingIcon: "ic_lock"
                            Accessible.description: DesignKit.localized("Asks before your family’s host loses access to your chats")
                            onAction: root.viewModel.requestRevoke()
                        }
                    }

                    // The action card.
                    Item {
                        objectName: "runnerSettingsCard"
                        visible: root.page.block === "card"
                        width: column.width
                        height: card.implicitHeight + 28

                        ControlGlassSurface {
                            anchors.fill: parent
                            radius: 16
                            enabled: false
                        }
                        Column {
                            id: card
                            x: 14
                            y: 14
                            width: parent.width - 28
                            spacing: 14
                            Text {
                                objectName: "runnerSettingsCardMessage"
                                width: card.width
                                text: root.page.cardMessage ?? ""
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font: DesignKit.font("Figtree-Regular", 17 * root.s)
                                color: DesignColors.asset("primaryTextColor", root.scheme)
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                            ProminentButton {
                                objectName: "runnerSettingsAction"
                                visible: root.button !== null
                                width: card.width
                                title: root.button ? root.button.title : ""
                                isLoading: root.button ? root.button.isLoading : false
                                isDisabled: root.button ? root.button.isDisabled : true
                                isDestructive: false
                                isDefault: false
                                capsWidth: true
                                onAction: root.viewModel.perform(root.button.handler)
                            }
                        }
                    }

                    Text {
                        objectName: "runnerSettingsError"
                        visible: root.page.errorText !== null && root.page.errorText !== undefined
                        width: column.width
                        text: root.page.errorText ?? ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        font: DesignKit.font("Figtree-Regular", 15 * root.s)
                        color: DesignColors.asset("secondaryTextColor", root.scheme)
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    TextButton {
                        objectName: "runnerSettingsTryAgain"
                        visible: root.page.showsTryAgain === true
                        width: column.width
                        title: DesignKit.localized("Try again")
                        keepsKeyboard: true
                        isDisabled: root.busy
                        font: DesignKit.font("Figtree-SemiBold", 20 * root.s)
                        isDestructive: false
                        isInline: false
                        onAction: root.viewModel.perform("refresh")
                    }
                }
            }
        }
    }

    QtObject {
        id: noRefresh
        property macRefreshAction value
    }

    ErrorAlert {
        id: revokeAlert
        objectName: "runnerSettingsRevokeAlert"
        title: DesignKit.localized("Revoke your family host’s access to your chats?")
        text: root.viewModel && root.viewModel.revokeConfirmationShown
              ? DesignKit.localized("Vorla won’t be able to answer for you, in family or personal chats, until you reconnect. Your chats stay saved on your devices, and you can reconnect anytime.")
              : null
        buttons: [
            { title: DesignKit.localized("Revoke access"), role: "destructive" },
            { title: DesignKit.localized("Cancel"), role: "cancel" }
        ]
        onAction: index => root.viewModel.perform(index === 0 ? "confirmRevokePersonal" : "keepPersonalAccess")
        onDismiss: {
            if (root.viewModel)
                root.viewModel.revokeConfirmationShown = false
        }
    }
}
