import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit

// A short `label` (Figtree Regular 15 × s, secondary) over a prominent `value` (Figtree Bold
// 17 × s, never shortened), both centred and read as one element, 8 apart, then the caller's
// `action` view 16 below; 20 of padding on a rounded card of 16, as wide as offered.
// Inputs in order: label, value, action (a component; none leaves the two lines alone).
RoundedCard {
    id: root

    property string label
    property string value
    property Component action: null

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme

    objectName: "handoffCard"
    cornerRadius: 16
    width: parent ? parent.width : implicitWidth
    implicitWidth: Math.max(caption.implicitWidth, prominent.implicitWidth, actionView.implicitWidth) + 40
    implicitHeight: stack.implicitHeight + 40

    Column {
        id: stack
        x: 20
        y: 20
        width: root.width - 40
        spacing: 16

        Column {
            id: texts
            objectName: "handoffTexts"
            width: stack.width
            spacing: 8
            Accessible.role: Accessible.StaticText
            // One sentence, as it reads: the label leads into the value ("Sign-in link sent to …").
            Accessible.name: root.label + " " + root.value

            Text {
                id: caption
                objectName: "handoffLabel"
                width: texts.width
                text: root.label
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: DesignKit.font("Figtree-Regular", 15 * root.s)
                color: DesignColors.asset("secondaryTextColor", root.scheme)
                Accessible.ignored: true
            }

            Text {
                id: prominent
                objectName: "handoffValue"
                width: texts.width
                text: root.value
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: DesignKit.font("Figtree-Bold", 17 * root.s)
                color: DesignColors.asset("primaryTextColor", root.scheme)
                Accessible.ignored: true
            }
        }

        Loader {
            id: actionView
            objectName: "handoffAction"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.action !== null
            sourceComponent: root.action
        }
    }
}
