import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components

// One open invitation in the family card: the address over its status, the attention dot when
// the account could not be verified, the envelope avatar; trailing, a spinner ("Adding <email>")
// while the invitee is being added, else the options button when there are options ("Options
// for the invite to <email>"), else nothing. The context menu offers the same options (an
// empty menu when there are none). "Share link" and "Cancel invite" report the invitation id.
// Inputs in order: row (a section row of kind "invitation"), onShareAgain, onCancel.
Item {
    id: root
    objectName: "invitationListRow_" + (root.row.invitationId ?? "")

    property var row: ({})
    signal shareAgain(string invitationId)
    signal cancel(string invitationId)

    readonly property var ruleOptions: root.row.options ?? []
    readonly property var shareRule: root.ruleOptions.find(o => o.handler === "shareAgain") ?? null
    readonly property var cancelRule: root.ruleOptions.find(o => o.handler === "cancel") ?? null
    readonly property var options: root.ruleOptions.map(o => o.handler === "shareAgain" ? shareOption : cancelOption)

    width: parent ? parent.width : implicitWidth
    implicitWidth: line.implicitWidth
    implicitHeight: line.implicitHeight
    height: line.implicitHeight

    RowOption {
        id: shareOption
        title: root.shareRule ? root.shareRule.title : ""
        icon: root.shareRule ? root.shareRule.icon : ""
        isDestructive: false
        onAction: root.shareAgain(root.row.invitationId)
    }
    RowOption {
        id: cancelOption
        title: root.cancelRule ? root.cancelRule.title : ""
        icon: root.cancelRule ? root.cancelRule.icon : ""
        isDestructive: true
        onAction: root.cancel(root.row.invitationId)
    }

    SettingsRow {
        id: line
        width: root.width
        title: root.row.title ?? ""
        subtitle: root.row.subtitle ?? null
        titleColor: DesignColors.asset("primaryTextColor", Environment.colorScheme)
        showsAttentionDot: root.row.showsAttentionDot === true
        action: null
        leading: Component { InviteeAvatar {} }
        trailing: root.row.trailing === "spinner" ? spinner : root.row.trailing === "options" ? optionsButton : null
    }

    // qmllint disable unqualified
    Component {
        id: spinner
        CircularProgressView {
            objectName: "invitationAddingSpinner"
            width: 20 * MacTextSize.scale
            height: 20 * MacTextSize.scale
            tintColor: DesignColors.asset("accent", Environment.colorScheme)
            fraction: null
            isCompact: true
            Accessible.name: root.row.spinnerLabel ?? ""
        }
    }
    Component {
        id: optionsButton
        // Found by its address as the invite's "Done" leads the keyboard back to it
        // (invitationRowName).
        Item {
            objectName: "invitationTo_" + (root.row.email ?? "")
            implicitWidth: optionsMenu.implicitWidth
            implicitHeight: optionsMenu.implicitHeight
            width: optionsMenu.implicitWidth
            height: optionsMenu.implicitHeight
            RowOptionsMenu {
                id: optionsMenu
                objectName: "invitationOptions"
                accessibilityLabel: root.row.optionsLabel ?? ""
                options: root.options
                isDisabled: false
            }
        }
    }
    // qmllint enable unqualified

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: mouse => contextMenu.popup(root, mouse.x, mouse.y)
    }
    Menu {
        id: contextMenu
        objectName: "invitationContextMenu"
        RowOptionItems {
            options: root.options
        }
    }
}
