import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Family

// "Have an invite link?" (Figtree Regular 15 × s, "secondaryTextColor") and the paste button,
// 8 apart, centred in the full width. A paste with text reports it through `pasted`.
// Inputs in order: title, isDisabled (the paste button), onPasted.
Item {
    id: root

    property string title
    property bool isDisabled: false
    signal pasted(string text)

    width: parent ? parent.width : implicitWidth
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    Row {
        id: row
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8

        Text {
            objectName: "familyInviteLinkTitle"
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            textFormat: Text.PlainText
            font: DesignKit.font("Figtree-Regular", 15 * MacTextSize.scale)
            color: DesignColors.asset("secondaryTextColor", Environment.colorScheme)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        PasteButton {
            objectName: "familyPasteButton"
            anchors.verticalCenter: parent.verticalCenter
            isDisabled: root.isDisabled
            onPasted: text => root.pasted(text)
        }
    }
}
