import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Reply

// A station of the secure-chain rail: its icon 24·s square on a 44-wide "borderColorSubtle"
// circle (a maker's logo in its own colours, or a template icon in "primaryTextColor"), then
// the title (with the effort label after it) in Figtree SemiBold 17·s with the info toggle, the
// subtitle in Figtree Regular 13·s, and the detail while open.
// Inputs in order: icon, isLogo, title, effort, subtitle, detail, isExpanded, onToggle.
Row {
    id: root

    property string icon
    property bool isLogo: false
    property string title
    property var effort: null
    property string subtitle
    property string detail
    property bool isExpanded: false
    signal toggle()

    readonly property real s: MacTextSize.scale
    // Set once the row is made: details open from the start show at once.
    property bool settled: false
    Component.onCompleted: root.settled = true
    readonly property int scheme: Environment.colorScheme

    objectName: "chainNode"
    spacing: 12

    Rectangle {
        objectName: "chainNodeCircle"
        width: 44
        height: 44
        radius: 22
        color: DesignColors.asset("borderColorSubtle", root.scheme)
        Accessible.ignored: true

        Image {
            objectName: "chainNodeIcon"
            anchors.centerIn: parent
            width: 24 * root.s
            height: width
            fillMode: Image.PreserveAspectFit
            cache: false
            sourceSize: Qt.size(Math.ceil(width * 2), Math.ceil(height * 2)) // qmllint disable type
            source: root.isLogo ? Components.pictureSource(root.icon)
                                : Lumar.templateIcon(AppTheme.theme.iconSource(root.icon), DesignColors.asset("primaryTextColor", root.scheme))
        }
    }

    Item {
        width: root.width > 0 ? root.width - 56 : texts.implicitWidth
        implicitWidth: texts.implicitWidth
        implicitHeight: Math.max(44, texts.implicitHeight)
        height: implicitHeight

        Column {
            id: texts
            width: parent.width
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            Row {
                spacing: 4
                width: parent.width

                ModelNameText {
                    objectName: "chainNodeTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width - info.width - 4)
                    name: root.title
                    effort: root.effort
                    font: DesignKit.font("Figtree-SemiBold", 17 * root.s)
                }

                ChainInfoButton {
                    id: info
                    objectName: "chainNodeInfo"
                    anchors.verticalCenter: parent.verticalCenter
                    isExpanded: root.isExpanded
                    topic: root.title
                    onToggle: root.toggle()
                }
            }

            Text {
                objectName: "chainNodeSubtitle"
                width: parent.width
                text: root.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: DesignKit.font("Figtree-Regular", 13 * root.s)
                color: DesignColors.asset("secondaryTextColor", root.scheme)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Loader {
                objectName: "chainNodeDetailLoader"
                width: parent.width
                active: root.isExpanded
                visible: active
                sourceComponent: ChainDetail {
                    objectName: "chainNodeDetail"
                    animatesIn: root.settled // qmllint disable unqualified
                    width: texts.width // qmllint disable unqualified
                    text: root.detail // qmllint disable unqualified
                }
            }
        }
    }
}
