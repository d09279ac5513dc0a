import QtQuick
import QtQuick.Templates as T
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components

// A settings row whose leading and trailing parts the caller supplies: the leading view, the
// title (and subtitle) 12 apart, a flexible space of at least 8, the attention dot and the
// trailing view; at least 44 high inside 14 by 12 of padding. With an `action` the row is a
// borderless button calling it directly (no haptic) with the hover wash; without one the
// leading part and the texts are read as one element.
// Inputs in order: title, subtitle, titleColor, showsAttentionDot, action (a function without
// arguments, or null), leading, trailing (components).
Item {
    id: root

    property string title
    property var subtitle: null
    property color titleColor: DesignColors.asset("primaryTextColor", Environment.colorScheme)
    property bool showsAttentionDot: false
    property var action: null
    property Component leading: null
    property Component trailing: null

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property bool hasAction: typeof root.action === "function"
    readonly property bool hasSubtitle: root.subtitle !== null && root.subtitle !== undefined

    objectName: "settingsRow"
    width: parent ? parent.width : implicitWidth
    implicitWidth: 28 + (leadingView.visible ? leadingView.implicitWidth + 12 : 0) + texts.idealWidth + 12 + 8 + (dot.visible ? dot.width + 12 : 0) + trailingView.implicitWidth
    implicitHeight: Math.max(44, 24 + Math.max(inner.implicitHeight, trailingView.implicitHeight))

    T.AbstractButton {
        id: button
        objectName: "settingsRowButton"
        anchors.fill: parent
        padding: 0
        hoverEnabled: root.hasAction
        Accessible.role: root.hasAction ? Accessible.Button : Accessible.StaticText
        Accessible.name: root.hasSubtitle ? root.title + ", " + root.subtitle : root.title
        onClicked: {
            // `action` is the caller\'s optional function, checked by hasAction.
            if (root.hasAction) root.action() // qmllint disable type
        }
        background: null

        // The template brings no content of its own to defer to.
        contentItem: Item { // qmllint disable deferred-property-id
            id: body

            // What the texts may take: the width less the paddings, the leading view and its 12,
            // the 12 and the flexible space of at least 8 before the trailing side, the dot and the
            // trailing view, 12 apart.
            readonly property bool hasTrailingSide: dot.visible || trailingView.width > 0
            readonly property real textRoom: Math.max(0, body.width - 28 - (leadingView.width > 0 ? leadingView.width + 12 : 0)
                                                         - 12 - 8 - (dot.visible ? dot.width : 0)
                                                         - (dot.visible && trailingView.width > 0 ? 12 : 0)
                                                         - (body.hasTrailingSide ? 12 : 0) - trailingView.width)

            Row {
                id: inner
                objectName: "settingsRowInner"
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12

                Loader {
                    id: leadingView
                    objectName: "settingsRowLeading"
                    visible: root.leading !== null
                    anchors.verticalCenter: parent.verticalCenter
                    sourceComponent: root.leading
                }

                Column {
                    id: texts
                    anchors.verticalCenter: parent.verticalCenter
                    readonly property real idealWidth: Math.max(titleText.implicitWidth, root.hasSubtitle ? subtitleText.implicitWidth : 0)
                    width: Math.min(texts.idealWidth, body.textRoom)

                    Text {
                        id: titleText
                        objectName: "settingsRowTitle"
                        width: texts.width
                        text: root.title
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: DesignKit.font("Figtree-SemiBold", 17 * root.s)
                        color: root.titleColor
                        Accessible.ignored: true
                    }

                    Text {
                        id: subtitleText
                        objectName: "settingsRowSubtitle"
                        width: texts.width
                        visible: root.hasSubtitle
                        text: root.hasSubtitle ? root.subtitle : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: DesignKit.font("Figtree-Regular", 15 * root.s)
                        color: DesignColors.asset("secondaryTextColor", root.scheme)
                        Accessible.ignored: true
                    }
                }
            }

            AttentionDot {
                id: dot
                anchors.right: trailingView.left
                anchors.rightMargin: trailingView.width > 0 ? 12 : 0
                anchors.verticalCenter: parent.verticalCenter
                visible: root.showsAttentionDot
                color: DesignColors.asset("errorColor", root.scheme)
            }

            Loader {
                id: trailingView
                objectName: "settingsRowTrailing"
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: root.trailing
            }

            MacRowHover {
                anchors.fill: parent
                visible: root.hasAction
                cornerRadius: 12
                inset: 4
            }
        }
    }
}
