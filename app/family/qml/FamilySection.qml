import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Settings
import Vorla.Family

// The "Family" block of the family and security page, over the page's members and invitations
// view models (observed, not owned); it keeps no state of its own. Nothing at all (no space)
// unless members or invitations are to be shown or the host row is. Otherwise, 12 apart: the
// header (with "N of 5 people" while there are members), the paused notice, the card of rows
// (the load error, the members with their options, the open invitations, "Add someone"; each
// kept by its id as the states come anew), the
// "Family host" row and the leave or end row (disabled while a removal runs). Every action is
// one call: removing a member and leaving open their settings steps only once the shared view
// models agreed; "Share link" moves to the invite step at once.
// Inputs in order: members, invitations, showsHost, onOpenHost; `content` is the rules' section
// of the two states unless given.
Item {
    id: root
    objectName: "familySection"

    property FamilyMembersViewModel members: null
    property FamilyInvitationsViewModel invitations: null
    property bool showsHost: false
    signal openHost()

    // Rebuilt whenever either state changes.
    property var content: {
        root.members ? root.members.uiState : null
        root.invitations ? root.invitations.uiState : null
        return FamilyPages.section(root.members, root.invitations, root.showsHost)
    }

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property bool shows: root.content.shows === true
    readonly property var rows: root.content.rows ?? []
    // Kept by each row's id: a row that stays keeps its delegate, and the keyboard on it.
    readonly property KeyedRows keyedRows: KeyedRows {
        rows: root.rows
    }
    readonly property var departure: root.content.departure ?? null

    visible: root.shows
    width: parent ? parent.width : implicitWidth
    implicitWidth: 400
    implicitHeight: root.shows ? stack.implicitHeight : 0

    Column {
        id: stack
        width: root.width
        spacing: 12
        visible: root.shows

        SectionHeader {
            objectName: "familySectionHeader"
            width: stack.width
            title: root.content.title ?? ""
            subtitle: root.content.capacity ?? null
            titleFont: DesignKit.font("Figtree-SemiBold", 20 * root.s)
            subtitleFont: DesignKit.font("Figtree-Regular", 15 * root.s)
            topPadding: 12
        }

        FamilyGlassCard {
            objectName: "familyPausedNotice"
            visible: root.content.paused === true
            width: stack.width
            SettingsCard {
                width: parent.width
                title: root.content.pausedText ?? ""
                singleLineTitle: false
                leadingIcon: "ic_alert_circle"
            }
        }

        // The delegates and row components read the section's ids (Qt 6.4's lint takes them for
        // unqualified).
        // qmllint disable unqualified
        FamilyGlassCard {
            objectName: "familyMemberList"
            visible: root.rows.length > 0
            width: stack.width

            Repeater {
                model: root.keyedRows
                delegate: Column {
                    id: cell
                    required property var row
                    required property int index
                    objectName: "familyRow_" + cell.row.id
                    width: stack.width

                    SettingsDivider {
                        visible: cell.index > 0
                        inset: 36 * root.s + 14 + 12
                    }
                    Loader {
                        id: rowView
                        width: cell.width
                        sourceComponent: {
                            switch (cell.row.kind) {
                            case "loadError": return loadErrorRow
                            case "member": return memberRow
                            case "invitation": return invitationRow
                            default: return addSomeoneRow
                            }
                        }
                    }
                    Binding {
                        target: rowView.item
                        property: "row"
                        value: cell.row
                        when: rowView.item !== null
                    }
                }
            }
        }

        FamilyGlassCard {
            objectName: "familyHostRow"
            visible: root.showsHost
            width: stack.width
            SettingsRow {
                width: parent.width
                title: root.content.hostTitle ?? ""
                subtitle: root.content.hostSubtitle ?? null
                titleColor: DesignColors.asset("primaryTextColor", root.scheme)
                action: () => root.openHost()
                leading: Component { SettingsIconBadge { icon: "ic_server"; tint: DesignColors.asset("accent", root.scheme) } }
                trailing: Component { SettingsChevron {} }
            }
        }

        FamilyGlassCard {
            objectName: "familyDepartureRow"
            visible: root.departure !== null
            width: stack.width
            SettingsRow {
                objectName: "familyDepartureButton"
                width: parent.width
                enabled: root.departure !== null && root.departure.isDisabled !== true
                title: root.departure ? root.departure.title : ""
                subtitle: root.departure ? root.departure.subtitle : null
                titleColor: DesignColors.asset("errorColor", root.scheme)
                action: () => FamilyPages.openDeparture(root.departure.departure)
                leading: Component { SettingsIconBadge { icon: "ic_log_out"; tint: DesignColors.asset("errorColor", root.scheme) } }
                trailing: Component { SettingsChevron {} }
            }
        }
        // qmllint enable unqualified
    }

    // The rows' views; each is handed its row by the cell that shows it.
    // qmllint disable unqualified
    Component {
        id: loadErrorRow
        Text {
            id: loadError
            property var row: ({})
            objectName: "familyLoadError"
            width: parent ? parent.width : 0
            padding: 14
            text: loadError.row.text ?? ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: DesignKit.font("Figtree-Regular", 13 * root.s)
            color: DesignColors.asset("secondaryTextColor", root.scheme)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    Component {
        id: memberRow
        Item {
            id: member
            property var row: ({})
            readonly property var options: member.row.options ?? []
            readonly property bool offersContext: (member.row.contextOptions ?? []).length > 0
            objectName: "familyMember_" + member.row.accountId
            width: parent ? parent.width : 0
            height: line.implicitHeight

            RowOption {
                id: removeOption
                title: member.options.length > 0 ? member.options[0].title : ""
                icon: "ic_trash_2"
                isDestructive: true
                onAction: FamilyPages.removeMember(root.members, member.row.accountId)
            }

            SettingsRow {
                id: line
                width: member.width
                title: member.row.title
                subtitle: member.row.subtitle
                titleColor: DesignColors.asset("primaryTextColor", root.scheme)
                action: null
                leading: Component {
                    MemberAvatar {
                        name: member.row.name
                        colorIndex: member.row.colorIndex
                        size: 36 * root.s
                    }
                }
                trailing: member.options.length > 0 ? optionsButton : null
            }
            Component {
                id: optionsButton
                RowOptionsMenu {
                    objectName: "familyMemberOptions"
                    accessibilityLabel: member.row.optionsLabel
                    options: [removeOption]
                    isDisabled: member.row.optionsDisabled === true
                }
            }
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.RightButton
                onClicked: mouse => contextMenu.popup(member, mouse.x, mouse.y)
            }
            Menu {
                id: contextMenu
                RowOptionItems {
                    options: member.offersContext ? [removeOption] : []
                }
            }
        }
    }
    Component {
        id: invitationRow
        InvitationListRow {
            width: parent ? parent.width : 0
            onShareAgain: invitationId => FamilyPages.shareInvitation(root.invitations, invitationId)
            onCancel: invitationId => FamilyPages.cancelInvitation(root.invitations, invitationId)
        }
    }
    Component {
        id: addSomeoneRow
        SettingsRow {
            id: add
            property var row: ({})
            readonly property bool free: add.row.hasFreePlace === true
            objectName: "familyAddSomeone"
            width: parent ? parent.width : 0
            title: add.row.title ?? ""
            subtitle: add.row.subtitle ?? null
            titleColor: DesignColors.asset(add.row.titleColor ?? "primaryTextColor", root.scheme)
            action: add.free ? () => root.invitations && root.invitations.startInvite() : null
            leading: Component { AddPersonAvatar { size: 36 * root.s; isEnabled: add.free } }
            trailing: add.free ? chevron : null
        }
    }
    Component {
        id: chevron
        SettingsChevron {}
    }
    // qmllint enable unqualified
}
