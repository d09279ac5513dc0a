import QtQuick
import QtQuick.Templates as T
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Connectors

// One proactive tile: the logo (40, placeholder tinted "secondaryTextColor") with the plus sign
// "ic_plus" (16 × s) at the far side while not connected; below, 12 apart, the name (Figtree
// SemiBold 17 × s, at most 2 lines) over the status (Figtree Regular 15 × s, "accent" when on,
// else "secondaryTextColor", at most 2 lines) 4 apart; 12 of padding, content from the top. A
// connected tile stands on glass, another inside a dashed outline ("secondaryTextColor", 1
// wide, 4 drawn and 4 left out); the selection ring when selected. The whole rectangle is one
// plain button handing its tile back. Spoken "name, status", hint "View connector details".
// Inputs in order: tile ({connector, status, isOn, isConnected, isSelected}), action.
Item {
    id: root

    property var tile: ({})
    property var action: null

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property var connector: root.tile && root.tile.connector ? root.tile.connector : ({})
    readonly property bool isConnected: root.tile ? root.tile.isConnected === true : false

    objectName: "proactiveTile_" + (root.connector.id ?? "")
    implicitWidth: 24 + 40 + 8 + 16 * root.s
    implicitHeight: 24 + content.implicitHeight

    ControlGlassSurface {
        objectName: "proactiveTileGlass"
        anchors.fill: parent
        radius: 16
        visible: root.isConnected
        enabled: false
    }

    // 1 wide, 4 drawn and 4 left out.
    DashedOutline {
        objectName: "proactiveTileOutline"
        anchors.fill: parent
        visible: !root.isConnected
        shape: "rounded"
        radius: 16
        lineWidth: 1
        dashPattern: [4, 4]
        color: DesignColors.asset("secondaryTextColor", root.scheme)
    }

    T.AbstractButton {
        id: button
        objectName: "proactiveTileButton"
        anchors.fill: parent
        padding: 0
        hoverEnabled: true
        background: null
        Accessible.role: Accessible.Button
        Accessible.name: DesignKit.localized("%1, %2").arg(root.connector.name ?? "").arg(root.tile.status ?? "")
        Accessible.description: DesignKit.localized("View connector details")
        onClicked: {
            // `action` is the box's function, when there is one.
            if (typeof root.action === "function") root.action(root.tile) // qmllint disable type
        }
        contentItem: Item {} // qmllint disable deferred-property-id
    }

    Column {
        id: content
        objectName: "proactiveTileContent"
        x: 12
        y: 12
        width: Math.max(0, root.width - 24)
        spacing: 12

        Item {
            width: content.width
            height: 40

            ConnectorLogo {
                url: root.connector.logoUrl ?? null
                size: 40
                showsPlaceholder: true
                placeholderTint: DesignColors.asset("secondaryTextColor", root.scheme)
                onLightPlate: false // qmllint disable unqualified
            }

            Image {
                objectName: "proactiveTilePlus"
                visible: !root.isConnected
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 16 * root.s
                height: 16 * root.s
                fillMode: Image.PreserveAspectFit
                sourceSize: Qt.size(32, 32) // qmllint disable type
                source: Lumar.templateIcon(AppTheme.theme.iconSource("ic_plus"),
                                           DesignColors.asset("secondaryTextColor", root.scheme))
                Accessible.ignored: true
            }
        }

        Column {
            width: content.width
            spacing: 4

            Text {
                objectName: "proactiveTileName"
                width: parent.width
                text: root.connector.name ?? ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: DesignKit.font("Figtree-SemiBold", 17 * root.s)
                color: DesignColors.asset("primaryTextColor", root.scheme)
                Accessible.ignored: true
            }

            Text {
                objectName: "proactiveTileStatus"
                width: parent.width
                text: root.tile.status ?? ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: DesignKit.font("Figtree-Regular", 15 * root.s)
                color: DesignColors.asset(root.tile.isOn ? "accent" : "secondaryTextColor", root.scheme)
                Accessible.ignored: true
            }
        }
    }

    Rectangle {
        objectName: "proactiveTileSelectionRing"
        anchors.fill: parent
        visible: root.tile.isSelected === true
        radius: 16
        color: DesignKit.withOpacity(DesignColors.asset("primaryTextColor", root.scheme), 0.12)
        border.width: 2
        border.color: DesignColors.asset("accent", root.scheme)
    }
}
