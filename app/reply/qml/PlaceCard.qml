import QtQuick
import QtQuick.Controls
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Chat.Hover
import Vorla.Links
import Vorla.Reply

// One card of a places result's pager: the name (Figtree Bold 15 × s) with the number badge
// (22 × 22, black on "accent" when selected), the address, the details line and, on the selected
// card only, the map-pin link into the maps chooser. Rounded 8; "accent" at 12 % with a 2-point
// "accent" border when selected, else "primaryTextColor" at 3.5 % with a 1-point
// "borderColorSubtle" border. A click anywhere selects the place.
// Inputs in order: index, place (a place map), isSelected; `select` when tapped.
Item {
    id: root

    property int index: 0
    property var place: ({})
    property bool isSelected: false

    // A tap or click on the card.
    signal select()

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property color accent: DesignColors.asset("accent", root.scheme)
    readonly property color primaryText: DesignColors.asset("primaryTextColor", root.scheme)
    readonly property string detailsText: ToolCardRules.placeDetailsText(root.place)
    readonly property string mapsAddress: ToolCardRules.mapsURL(root.place)
    readonly property string name: root.place.name ?? ""

    objectName: "placeCard"
    implicitHeight: Math.max(70, column.implicitHeight + 12)
    Accessible.role: Accessible.Button
    Accessible.name: root.name
    // The address and details lines under the name, as the card draws them.
    Accessible.description: DesignKit.sentences([root.place.address ?? null, root.detailsText !== "" ? root.detailsText : null])
    Accessible.selected: root.isSelected

    Rectangle {
        objectName: "placeCardBackground"
        anchors.fill: parent
        radius: 8
        color: root.isSelected ? Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.12)
                               : Qt.rgba(root.primaryText.r, root.primaryText.g, root.primaryText.b, 0.035)
        border.width: root.isSelected ? 2 : 1
        border.color: root.isSelected ? root.accent : DesignColors.asset("borderColorSubtle", root.scheme)
    }

    MacHoverHighlight {
        anchors.fill: parent
        radius: 8
    }

    MouseArea {
        objectName: "placeCardTap"
        anchors.fill: parent
        onClicked: root.select()
    }

    Column {
        id: column
        x: 12
        y: 6
        width: root.width - 24
        spacing: 3

        Item {
            width: parent.width
            height: Math.max(nameText.implicitHeight, 22)

            Text {
                id: nameText
                objectName: "placeName"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 22 - 4
                text: root.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: DesignKit.font("Figtree-Bold", 15 * root.s)
                color: root.primaryText
                Accessible.ignored: true
            }

            Rectangle {
                objectName: "placeBadge"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 22
                height: 22
                radius: 11
                color: root.isSelected ? root.accent : DesignColors.asset("borderColorSubtle", root.scheme)

                Text {
                    objectName: "placeBadgeText"
                    anchors.centerIn: parent
                    text: qsTr("%1").arg(root.index + 1)
                    textFormat: Text.PlainText
                    font: DesignKit.font("Figtree-SemiBold", 12 * root.s)
                    color: root.isSelected ? "black" : root.primaryText
                    Accessible.ignored: true
                }
            }
        }

        Text {
            objectName: "placeAddress"
            width: parent.width
            text: root.place.address ?? ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font: DesignKit.font("Figtree-Regular", 12 * root.s)
            color: DesignColors.asset("secondaryTextColor", root.scheme)
            Accessible.ignored: true
        }

        Item {
            width: parent.width
            height: Math.max(details.implicitHeight, link.visible ? 24 : 0)

            Text {
                id: details
                objectName: "placeDetails"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - (link.visible ? 24 + 8 : 0)
                text: root.detailsText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: DesignKit.font("Figtree-SemiBold", 12 * root.s)
                color: root.primaryText
                Accessible.ignored: true
            }

            MapsChooser {
                id: link
                objectName: "placeMapsLink"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                visible: root.isSelected && root.mapsAddress !== ""

                Rectangle {
                    objectName: "placeMapsButton"
                    width: 24
                    height: 24
                    radius: 12
                    color: Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.14)
                    Accessible.role: Accessible.Link
                    Accessible.name: qsTr("Open %1 in Maps").arg(root.name)
                    ToolTip.visible: pinHover.hovered
                    ToolTip.delay: 600
                    ToolTip.text: "Open in Maps"

                    HoverHandler {
                        id: pinHover
                    }

                    TemplateIcon {
                        anchors.centerIn: parent
                        iconName: "ic_map_pinned"
                        color: root.accent
                        side: 14
                    }
                    MouseArea {
                        objectName: "placeMapsTap"
                        anchors.fill: parent
                        onClicked: ToolCardRules.openUrl(parent, root.mapsAddress)
                    }
                }
            }
        }
    }
}
