import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Settings

// The PIN prompt of the "Vodora & Devozovu" page on the control glass of 16, padded 14: the
// attention dot beside the state's title, its message, and "Set PIN" (loading while the device
// owner is asked), which runs `setPin`.
// Inputs in order: state (a PinSettingState name; never ON), isAuthenticating, onSetPin (the
// signal `setPin`).
Item {
    id: root
    objectName: "pinAttentionCard"

    property string state: "OFF"
    property bool isAuthenticating: false
    signal setPin()

    readonly property var texts: SecurityPages.pinCard(root.state)
    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme

    width: parent ? parent.width : implicitWidth
    implicitWidth: 400
    implicitHeight: column.implicitHeight + 28

    ControlGlassSurface {
        anchors.fill: parent
        radius: 16
        enabled: false
    }

    Column {
        id: column
        x: 14
        y: 14
        width: root.width - 28
        spacing: 12

        Row {
            spacing: 8
            AttentionDot {
                anchors.verticalCenter: parent.verticalCenter
                color: DesignColors.asset("errorColor", root.scheme)
            }
            Text {
                objectName: "pinAttentionTitle"
                width: column.width - 16
                text: root.texts.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: DesignKit.font("Figtree-Bold", 17 * root.s)
                color: DesignColors.asset("primaryTextColor", root.scheme)
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
        Text {
            objectName: "pinAttentionMessage"
            width: column.width
            text: root.texts.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: DesignKit.font("Figtree-Regular", 15 * root.s)
            color: DesignColors.asset("secondaryTextColor", root.scheme)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        ProminentButton {
            objectName: "pinAttentionButton"
            width: column.width
            title: "Set PIN"
            icon: "ic_key_round"
            isLoading: root.isAuthenticating
            capsWidth: true
            onAction: root.setPin()
        }
    }
}
