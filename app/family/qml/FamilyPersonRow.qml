import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components

// One row of the family step's member card, 12 apart, padded 8 all round, read as one element:
// the avatar (the initial in Figtree Bold 15 × s on a 34-point "accent" circle, in
// "textBackgroundColor"; pending: "accent" on "accent" at 14 %; without an initial the add
// avatar of 34), the name (Figtree Bold 15 × s, "primaryTextColor", one line, shortened in the
// middle) over the detail (Figtree Regular 12 × s, "secondaryTextColor") 4 apart, and when
// pending the grey "Pending" chip at the trailing edge. Names are drawn as plain text.
// Inputs in order: initial (text or null), name, detail, isPending.
Item {
    id: root

    property var initial: null
    property string name
    property string detail
    property bool isPending: false

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property bool hasInitial: root.initial !== null && root.initial !== undefined
    readonly property color accent: DesignColors.asset("accent", root.scheme)

    width: parent ? parent.width : implicitWidth
    implicitWidth: 320
    implicitHeight: Math.max(34, texts.implicitHeight) + 16

    Accessible.role: Accessible.StaticText
    Accessible.name: root.isPending ? root.name + ", " + root.detail + ", " + qsTr("Pending") : root.name + ", " + root.detail

    Item {
        id: avatar
        x: 8
        width: 34
        height: 34
        anchors.verticalCenter: parent.verticalCenter

        Rectangle {
            objectName: "familyPersonCircle"
            anchors.fill: parent
            radius: 17
            visible: root.hasInitial
            color: root.isPending ? DesignKit.withOpacity(root.accent, 0.14) : root.accent
        }
        Text {
            objectName: "familyPersonInitial"
            anchors.centerIn: parent
            visible: root.hasInitial
            text: root.hasInitial ? String(root.initial) : ""
            textFormat: Text.PlainText
            font: DesignKit.font("Figtree-Bold", 15 * root.s)
            color: root.isPending ? root.accent : DesignColors.asset("textBackgroundColor", root.scheme)
            Accessible.ignored: true
        }
        AddPersonAvatar {
            anchors.centerIn: parent
            visible: !root.hasInitial
            size: 34
            isEnabled: true
        }
    }

    Column {
        id: texts
        anchors.left: avatar.right
        anchors.leftMargin: 12
        anchors.right: chip.visible ? chip.left : parent.right
        anchors.rightMargin: chip.visible ? 12 : 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        Text {
            objectName: "familyPersonName"
            width: parent.width
            text: root.name
            textFormat: Text.PlainText
            maximumLineCount: 1
            elide: Text.ElideMiddle
            font: DesignKit.font("Figtree-Bold", 15 * root.s)
            color: DesignColors.asset("primaryTextColor", root.scheme)
            Accessible.ignored: true
        }
        Text {
            objectName: "familyPersonDetail"
            width: parent.width
            text: root.detail
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: DesignKit.font("Figtree-Regular", 12 * root.s)
            color: DesignColors.asset("secondaryTextColor", root.scheme)
            Accessible.ignored: true
        }
    }

    SmallChip {
        id: chip
        objectName: "familyPersonPending"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        visible: root.isPending
        text: qsTr("Pending")
        foregroundColor: DesignColors.fromHex("#71717A") || DesignColors.fixed("systemGray", root.scheme)
        backgroundColor: "transparent"
    }
}
