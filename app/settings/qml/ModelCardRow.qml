import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components

// One variant of the model card: the selection area (the mark while it can be chosen, the brand
// icon and name, the status line with "Recommended" in "accent"), the information button and the
// trailing controls the row's rules name (progress and discard, remove, download), padded 12 and
// given the chrome of `style`. Every text and label comes from the row; clicks go out as signals.
// Inputs in order: row (the row model's roles), style, downloadLabel, onChosen, onInformation,
// onDownload, onProgress, onDiscard, onRemove (the signals).
ModelCardChrome {
    id: root

    required property var row
    property string downloadLabel
    property string activeMarkLabel
    signal chosen()
    signal information()
    signal download()
    signal progress()
    signal discard()
    signal remove()

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property color textColor: DesignColors.asset(root.row.isCompatible ? "primaryTextColor" : "placeholderTextColor", root.scheme)
    readonly property color statusColor: DesignColors.asset(root.row.isCompatible ? "secondaryTextColor" : "placeholderTextColor", root.scheme)
    readonly property color accent: DesignColors.asset("accent", root.scheme)
    readonly property color errorColor: DesignColors.asset("errorColor", root.scheme)

    objectName: "modelCardRow"
    height: Math.max(selection.implicitHeight, trailing.height, info.height) + 24

    Item {
        id: selection
        objectName: "modelCardSelection"
        x: 12
        width: info.x - 8 - 12
        height: root.height
        implicitHeight: Math.max(texts.implicitHeight, mark.height)
        Accessible.role: root.row.canSelect ? Accessible.Button : Accessible.StaticText
        Accessible.name: root.row.selectionLabel
        Accessible.selected: root.row.isActive
        // Qt's press action of a button calls it, the one "Press" a reader is offered (a press
        // handler beside it listed a second).
        function accessiblePressAction() {
            if (root.row.canSelect) root.chosen()
        }

        Rectangle {
            id: mark
            objectName: "modelCardMark"
            visible: root.row.canSelect
            anchors.verticalCenter: parent.verticalCenter
            width: 20 * root.s
            height: width
            radius: width / 2
            color: "transparent"
            border.width: 2
            border.color: root.row.isActive ? root.accent : DesignColors.asset("secondaryTextColor", root.scheme)
            Accessible.ignored: !root.row.isActive
            Accessible.name: root.activeMarkLabel

            Rectangle {
                objectName: "modelCardMarkDot"
                visible: root.row.isActive
                anchors.centerIn: parent
                width: 10 * root.s
                height: width
                radius: width / 2
                color: root.accent
            }
        }

        Column {
            id: texts
            anchors.verticalCenter: parent.verticalCenter
            x: mark.visible ? mark.width + 8 : 0
            width: parent.width - texts.x
            spacing: 4

            Row {
                spacing: 8
                width: parent.width
                clip: true

                Image {
                    objectName: "modelCardBrand"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16 * root.s
                    height: 16 * root.s
                    fillMode: Image.PreserveAspectFit
                    cache: false
                    sourceSize: Qt.size(width, height) // qmllint disable type
                    source: root.row.brandIsTemplate
                        ? Lumar.templateIcon(AppTheme.theme.iconSource(root.row.brandImage), root.textColor)
                        : Components.pictureSource(root.row.brandImage)
                    Accessible.ignored: true
                }
                Text {
                    objectName: "modelCardName"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.row.displayName
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    font: DesignKit.font("Figtree-Bold", 15 * root.s)
                    color: root.textColor
                    Accessible.ignored: true
                }
            }

            Row {
                objectName: "modelCardStatus"
                width: parent.width
                clip: true
                Accessible.ignored: true

                Text {
                    objectName: "modelCardStatusBefore"
                    text: root.row.statusBefore
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    font: DesignKit.font("Figtree-Regular", 13 * root.s)
                    color: root.statusColor
                    Accessible.ignored: true
                }
                Text {
                    objectName: "modelCardStatusAccent"
                    visible: text.length > 0
                    text: root.row.statusAccent
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    font: DesignKit.font("Figtree-Regular", 13 * root.s)
                    color: root.accent
                    Accessible.ignored: true
                }
                Text {
                    objectName: "modelCardStatusAfter"
                    visible: text.length > 0
                    text: root.row.statusAfter
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    font: DesignKit.font("Figtree-Regular", 13 * root.s)
                    color: root.statusColor
                    Accessible.ignored: true
                }
            }
        }

        MouseArea {
            objectName: "modelCardSelectionArea"
            anchors.fill: parent
            enabled: root.row.canSelect
            onClicked: root.chosen()
        }
    }

    ModelCardIconButton {
        id: info
        objectName: "modelCardInfo"
        anchors.verticalCenter: parent.verticalCenter
        x: trailing.width > 0 ? trailing.x - 8 - width : root.width - 12 - width
        icon: "ic_info"
        tint: DesignColors.asset("secondaryTextColor", root.scheme)
        label: root.row.aboutLabel
        onClicked: root.information()
    }

    Row {
        id: trailing
        objectName: "modelCardTrailing"
        anchors.verticalCenter: parent.verticalCenter
        x: root.width - 12 - width
        spacing: 8

        Item {
            objectName: "modelCardProgress"
            visible: root.row.trailing === "progress"
            width: Math.min(36 * root.s, 44)
            height: width
            Accessible.role: Accessible.Button
            Accessible.name: root.row.progressLabel
            Accessible.description: root.row.progressText
            // Qt's press action of a button calls it, the one "Press" a reader is offered (a press
            // handler beside it listed a second).
            function accessiblePressAction() {
                root.progress()
            }

            CircularProgressView {
                anchors.fill: parent
                tintColor: root.accent
                fraction: root.row.downloadFraction
                isCompact: true
            }
            Image {
                objectName: "modelCardProgressImage"
                anchors.centerIn: parent
                width: 16 * root.s
                height: 16 * root.s
                fillMode: Image.PreserveAspectFit
                cache: false
                sourceSize: Qt.size(width, height) // qmllint disable type
                source: root.row.trailing === "progress" ? Lumar.templateIcon(AppTheme.theme.iconSource(root.row.progressImage), root.accent) : ""
            }
            MouseArea {
                anchors.fill: parent
                onClicked: root.progress()
            }
        }
        ModelCardIconButton {
            objectName: "modelCardDiscard"
            visible: root.row.trailing === "progress"
            icon: "ic_trash_2"
            tint: root.errorColor
            label: root.row.discardLabel
            onClicked: root.discard()
        }
        ModelCardIconButton {
            objectName: "modelCardRemove"
            visible: root.row.trailing === "remove"
            icon: "ic_trash_2"
            tint: root.errorColor
            label: root.row.removeLabel
            onClicked: root.remove()
        }
        ModelCardIconButton {
            objectName: "modelCardDownload"
            visible: root.row.trailing === "download"
            icon: "ic_download"
            tint: root.accent
            label: root.downloadLabel
            onClicked: root.download()
        }
    }
}
