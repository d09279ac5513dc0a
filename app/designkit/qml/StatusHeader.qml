import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit

// The centred head of a status or result screen: the hero icon box, then the title (after a
// small spinner while `isLoading`), the message and the optional `detail` 4 lower than the
// spacing alone would place it. The texts are one accessibility element (title, message,
// detail); the icon box is skipped. Long texts wrap and stay centred.
// Inputs in order: iconName, tint, title, message, detail, isLoading.
Column {
    id: root

    property string iconName
    property color tint: DesignColors.asset("accent", Environment.colorScheme)
    property string title
    property string message
    property var detail: null
    property bool isLoading: false

    readonly property real s: MacTextSize.scale
    readonly property bool hasDetail: root.detail !== null && root.detail !== undefined
    readonly property int scheme: Environment.colorScheme

    width: parent ? parent.width : implicitWidth
    topPadding: 14
    spacing: 12

    HeroIconBox {
        anchors.horizontalCenter: parent.horizontalCenter
        iconName: root.iconName
        tint: root.tint
    }

    Column {
        id: texts
        objectName: "statusTexts"
        width: root.width
        spacing: 4
        Accessible.role: Accessible.StaticText
        Accessible.name: root.hasDetail ? root.title + ", " + root.message + ", " + root.detail : root.title + ", " + root.message

        Row {
            objectName: "statusTitleRow"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8

            CircularProgressView {
                objectName: "statusSpinner"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.isLoading
                width: visible ? 20 : 0
                height: 20
                isCompact: true
                tintColor: root.tint
                Accessible.ignored: true
            }

            Text {
                objectName: "statusTitle"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, texts.width - (root.isLoading ? 28 : 0))
                text: root.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: DesignKit.font("Figtree-SemiBold", 20 * root.s)
                color: DesignColors.asset("primaryTextColor", root.scheme)
                Accessible.ignored: true
            }
        }

        Text {
            id: messageText
            objectName: "statusMessage"
            width: parent.width
            text: root.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: DesignKit.font("Figtree-Regular", 15 * root.s)
            color: DesignColors.asset("secondaryTextColor", root.scheme)
            Accessible.ignored: true
        }

        Text {
            objectName: "statusDetail"
            width: parent.width
            visible: root.hasDetail
            topPadding: 4
            text: root.hasDetail ? root.detail : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: DesignKit.font("Figtree-Regular", 13 * root.s)
            color: DesignColors.asset("secondaryTextColor", root.scheme)
            Accessible.ignored: true
        }
    }
}
