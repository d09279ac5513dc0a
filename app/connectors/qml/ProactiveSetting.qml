import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Connectors

// The Proactive row of a connector: "ic_sparkle" (20 × s, "accent") beside, with an account, a
// LumarToggle "Proactive" showing the account's `proactiveOn` (each flip calls `onChange` with
// the account's id and the new value; the switch follows once a new account is passed), else
// the plain title "Proactive" (Figtree SemiBold 17 × s); then the explanation by the
// connector's subject (after "Once connected, Proactive is on. " without an account) and "Off:
// Vorla only opens <name> when you ask in a chat." (Figtree Regular 15 × s, never cut), 8
// apart; 14 of padding, the full width, on "accent" at 10 % inside an "accent" line at 30 %.
// Inputs in order: connector ({id, name}), account ({id, proactiveOn} or null), isDisabled,
// onChange (a function of the account id and the new value).
Item {
    id: root

    property var connector: ({})
    property var account: null
    property bool isDisabled: false
    property var onChange: null // qmllint disable unqualified

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property bool hasAccount: root.account !== null && root.account !== undefined

    objectName: "proactiveSetting"
    width: parent ? parent.width : implicitWidth
    implicitHeight: 28 + body.implicitHeight

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: DesignKit.withOpacity(DesignColors.asset("accent", root.scheme), 0.1)
        border.width: 1
        border.color: DesignKit.withOpacity(DesignColors.asset("accent", root.scheme), 0.3)
    }

    Column {
        id: body
        x: 14
        y: 14
        width: Math.max(0, root.width - 28)
        spacing: 8

        Item {
            width: body.width
            height: Math.max(icon.height, root.hasAccount ? toggle.implicitHeight : plainTitle.implicitHeight)

            Image {
                id: icon
                anchors.verticalCenter: parent.verticalCenter
                width: 20 * root.s
                height: 20 * root.s
                fillMode: Image.PreserveAspectFit
                sourceSize: Qt.size(40, 40) // qmllint disable type
                source: Lumar.templateIcon(AppTheme.theme.iconSource("ic_sparkle"),
                                           DesignColors.asset("accent", root.scheme))
                Accessible.ignored: true
            }

            LumarToggle {
                id: toggle
                objectName: "proactiveToggle"
                visible: root.hasAccount
                x: icon.width + 8
                width: parent.width - x
                anchors.verticalCenter: parent.verticalCenter
                title: DesignKit.localized("Proactive")
                isOn: root.hasAccount && root.account.proactiveOn === true
                isDisabled: root.isDisabled
                onToggled: value => {
                    if (root.hasAccount && typeof root.onChange === "function")
                        root.onChange(root.account.id, value) // qmllint disable type
                }
            }

            Text {
                textFormat: Text.PlainText
                id: plainTitle
                objectName: "proactivePlainTitle"
                visible: !root.hasAccount
                x: icon.width + 8
                anchors.verticalCenter: parent.verticalCenter
                text: DesignKit.localized("Proactive")
                font: DesignKit.font("Figtree-SemiBold", 17 * root.s)
                color: DesignColors.asset("primaryTextColor", root.scheme)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Text {
            objectName: "proactiveExplanation"
            width: body.width
            text: ConnectorTexts.proactiveExplanation(root.connector ?? ({}), root.hasAccount)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: DesignKit.font("Figtree-Regular", 15 * root.s)
            color: DesignColors.asset("primaryTextColor", root.scheme)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Text {
            objectName: "proactiveOffText"
            width: body.width
            text: ConnectorTexts.proactiveOffText(root.connector && root.connector.name ? root.connector.name : "")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: DesignKit.font("Figtree-Regular", 15 * root.s)
            color: DesignColors.asset("secondaryTextColor", root.scheme)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
